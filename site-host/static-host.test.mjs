// The static host over real HTTP against a small site folder: the page routes, the documents
// without ".html", the rules of "_headers" as written, and the paths it must refuse.
import { execFileSync } from 'node:child_process'
import { mkdir, mkdtemp, realpath, rename, rm, symlink, writeFile } from 'node:fs/promises'
import { request } from 'node:http'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'

import { headersFor, parseHeaderRules } from './header-rules.mjs'
import { openSiteFile } from './site-files.mjs'
import { startSiteHost } from './static-host.mjs'

const RULES = `/sw.js
  Cache-Control: no-cache
/index.html
  Cache-Control: no-cache
/app/*
  Cache-Control: no-cache
/download/*.exe
  Content-Type: application/octet-stream
  Content-Disposition: attachment
/download/latest.json
  Cache-Control: no-cache
  Access-Control-Allow-Origin: *
/download/*.md
  content-type: text/markdown; charset=utf-8
/privacy
  cache-control: max-age=600
`

let outside
let site
let host

// Raw requests, so "..", "%2e" and friends reach the host exactly as written.
function get(path, { method = 'GET', headers = {} } = {}) {
  const { port } = new URL(host.url)
  return new Promise((done, fail) => {
    const req = request({ host: '127.0.0.1', port, path, method, headers }, (res) => {
      const chunks = []
      res.on('data', (chunk) => chunks.push(chunk))
      res.on('end', () => done({ status: res.statusCode, headers: res.headers, raw: res.rawHeaders, body: Buffer.concat(chunks).toString() }))
    })
    req.on('error', fail)
    req.end()
  })
}

beforeAll(async () => {
  outside = await mkdtemp(join(tmpdir(), 'wisplet-host-'))
  site = join(outside, 'dist')
  await mkdir(join(site, 'assets'), { recursive: true })
  await mkdir(join(site, 'download'), { recursive: true })
  await writeFile(join(outside, 'secret.txt'), 'outside the site')
  await writeFile(join(site, 'index.html'), '<p>page</p>')
  await writeFile(join(site, 'terms.html'), '<p>terms</p>')
  await writeFile(join(site, 'privacy.html'), '<p>privacy</p>')
  await writeFile(join(site, 'sw.js'), 'self.x = 1')
  await writeFile(join(site, '_headers'), RULES)
  await writeFile(join(site, 'assets', 'index-Ab12.js'), 'export {}')
  await writeFile(join(site, 'download', 'Wisplet Setup.exe'), 'MZ')
  await writeFile(join(site, 'download', 'latest.json'), '{}')
  await writeFile(join(site, 'download', 'notes.md'), '# notes')
  await symlink(join(outside, 'secret.txt'), join(site, 'assets', 'leak.txt'))
  host = await startSiteHost({ root: site })
})

afterAll(async () => {
  await host?.close()
  await rm(outside, { recursive: true, force: true })
})

describe('which file answers a path', () => {
  it.each([
    ['/', '<p>page</p>'],
    ['/app/', '<p>page</p>'],
    ['/app', '<p>page</p>'],
    ['/app/index.html', '<p>page</p>'],
    ['/app/?code=x', '<p>page</p>'],
    ['/admin', '<p>page</p>'],
    ['/admin/', '<p>page</p>'],
    ['/admin/users/7', '<p>page</p>'],
    ['/terms', '<p>terms</p>'],
    ['/privacy', '<p>privacy</p>'],
    ['/privacy.html', '<p>privacy</p>'],
    ['/assets/index-Ab12.js', 'export {}'],
    ['/download/Wisplet%20Setup.exe', 'MZ'],
  ])('%s', async (path, body) => {
    const answer = await get(path)
    expect([answer.status, answer.body]).toEqual([200, body])
  })

  it.each(['/administrator', '/apps', '/terms.htm', '/missing.js', '/assets', '/assets/', '/download/'])(
    '%s is not found, and no folder is listed',
    async (path) => {
      const answer = await get(path)
      expect(answer.status).toBe(404)
      expect(answer.body).not.toMatch(/index-Ab12|latest/)
    },
  )
})

describe('paths that climb out of the site are refused', () => {
  it.each([
    '/../secret.txt',
    '/assets/../../secret.txt',
    '/%2e%2e/secret.txt',
    '/%2E%2E%2Fsecret.txt',
    '/assets/..%2f..%2fsecret.txt',
    '/app/..%5c..%5csecret.txt',
    '/.%2e/secret.txt',
    '/%00',
    '/%E0%A4%A',
  ])('%s', async (path) => {
    const answer = await get(path)
    expect(answer.status).toBe(400)
    expect(answer.body).not.toContain('outside the site')
  })

  it('treats a link leading outside the folder as missing', async () => {
    const answer = await get('/assets/leak.txt')
    expect(answer.status).toBe(404)
    expect(answer.body).not.toContain('outside the site')
  })

  it('takes a doubly encoded dot-dot as a name, which no file has', async () => {
    expect((await get('/%252e%252e/secret.txt')).status).toBe(404)
  })
})

describe('headers', () => {
  const IMMUTABLE = 'public, max-age=31536000, immutable'
  const UNFRAMED = "frame-ancestors 'none'"
  it.each([
    ['/sw.js', 'text/javascript; charset=utf-8', { 'cache-control': 'no-cache', 'content-security-policy': undefined }],
    ['/index.html', 'text/html; charset=utf-8', { 'cache-control': 'no-cache', 'content-security-policy': undefined }],
    ['/app/', 'text/html; charset=utf-8', { 'cache-control': 'no-cache', 'content-security-policy': UNFRAMED }],
    ['/app/index.html', 'text/html; charset=utf-8', { 'cache-control': 'no-cache', 'content-security-policy': UNFRAMED }],
    ['/download/Wisplet%20Setup.exe', 'application/octet-stream', { 'content-disposition': 'attachment', 'cache-control': undefined }],
    ['/download/latest.json', 'application/json', { 'cache-control': 'no-cache', 'access-control-allow-origin': '*' }],
    ['/download/notes.md', 'text/markdown; charset=utf-8', { 'cache-control': undefined }],
    ['/assets/index-Ab12.js', 'text/javascript; charset=utf-8', { 'cache-control': IMMUTABLE, 'content-security-policy': undefined }],
    ['/', 'text/html; charset=utf-8', { 'cache-control': 'no-cache', 'content-security-policy': undefined }],
    ['/app', 'text/html; charset=utf-8', { 'cache-control': 'no-cache', 'content-security-policy': UNFRAMED }],
    ['/admin', 'text/html; charset=utf-8', { 'cache-control': 'no-cache', 'content-security-policy': UNFRAMED }],
    ['/admin/users/7', 'text/html; charset=utf-8', { 'cache-control': 'no-cache', 'content-security-policy': UNFRAMED }],
    ['/terms', 'text/html; charset=utf-8', { 'cache-control': 'no-cache' }],
    ['/privacy', 'text/html; charset=utf-8', { 'cache-control': 'max-age=600' }],
    ['/_headers', 'text/plain; charset=utf-8', { 'cache-control': undefined }],
  ])('%s', async (path, type, expected) => {
    const answer = await get(path)
    expect(answer.headers['content-type']).toBe(type)
    expect(answer.headers['x-content-type-options']).toBe('nosniff')
    for (const [name, value] of Object.entries(expected)) expect(answer.headers[name]).toBe(value)
  })

  it('sends a header a rule names in other letters once, with the rule\'s value', async () => {
    const answer = await get('/download/notes.md')
    const names = answer.raw.filter((_, i) => i % 2 === 0).map((name) => name.toLowerCase())
    expect(names.filter((name) => name === 'content-type')).toEqual(['content-type'])
    expect(answer.headers['content-type']).toBe('text/markdown; charset=utf-8')
  })

  it('marks its own error answers nosniff as well', async () => {
    for (const path of ['/missing.js', '/%00']) {
      expect((await get(path)).headers['x-content-type-options']).toBe('nosniff')
    }
  })

  it('answers a repeated request with its tag by 304 and HEAD without a body', async () => {
    const first = await get('/sw.js')
    const again = await get('/sw.js', { headers: { 'If-None-Match': first.headers.etag } })
    expect([again.status, again.body, again.headers['cache-control']]).toEqual([304, '', 'no-cache'])
    const head = await get('/sw.js', { method: 'HEAD' })
    expect([head.status, head.body, head.headers['content-length']]).toEqual([200, '', '10'])
  })

  it('refuses other methods', async () => {
    const answer = await get('/app/', { method: 'POST' })
    expect([answer.status, answer.headers.allow]).toEqual([405, 'GET, HEAD'])
  })
})

describe('the rules file', () => {
  it('matches "*" across any run of characters, "/" included, and only whole paths', () => {
    const rules = parseHeaderRules(RULES)
    expect(rules.map((r) => r.pattern)).toEqual(['/sw.js', '/index.html', '/app/*', '/download/*.exe', '/download/latest.json', '/download/*.md', '/privacy'])
    expect(headersFor(rules, '/download/win/x64/Setup.exe')).toEqual([
      ['Content-Type', 'application/octet-stream'],
      ['Content-Disposition', 'attachment'],
    ])
    expect(headersFor(rules, '/download/Setup.exe.txt')).toEqual([])
    expect(headersFor(rules, '/sw.jsx')).toEqual([])
    expect(headersFor(rules, '/app')).toEqual([])
  })

  it('lets a later rule replace a header of an earlier one and skips comments', () => {
    const rules = parseHeaderRules('# comment\n/*\n  Cache-Control: max-age=60\n\n/app/*\n  cache-control: no-cache\n')
    expect(headersFor(rules, '/app/x')).toEqual([['cache-control', 'no-cache']])
    expect(headersFor(rules, '/x')).toEqual([['Cache-Control', 'max-age=60']])
  })

  it('names the line it cannot read', () => {
    expect(() => parseHeaderRules('  Cache-Control: no-cache\n')).toThrow('line 1')
    expect(() => parseHeaderRules('/x\n  not a header\n')).toThrow('line 2')
  })

  // A value no response can carry would otherwise end the host at the first request it matches.
  it.each([
    ['Korean text', '  Content-Disposition: attachment; filename="위스플릿.exe"'],
    ['a control character', '  X-Note: a\u0001b'],
  ])('refuses a value with %s, naming its line', (_, line) => {
    expect(() => parseHeaderRules(`/download/*.exe\n  Content-Type: application/octet-stream\n${line}\n`)).toThrow('line 3')
  })

  it('keeps Latin-1 values, which a response can carry', () => {
    expect(headersFor(parseHeaderRules('/x\n  X-Note: café\n'), '/x')).toEqual([['X-Note', 'café']])
  })

  it('stops the host from starting with such a rule', async () => {
    const folder = await mkdtemp(join(tmpdir(), 'wisplet-host-rules-'))
    try {
      await writeFile(join(folder, '_headers'), '/download/*.exe\n  Content-Disposition: attachment; filename="위스플릿.exe"\n')
      await expect(startSiteHost({ root: folder })).rejects.toThrow('_headers line 2')
    } finally {
      await rm(folder, { recursive: true, force: true })
    }
  })
})

describe('opening a site file', () => {
  it('serves a file replaced after it was opened whole as it was, with the tag of what is served', async () => {
    const folder = await realpath(await mkdtemp(join(tmpdir(), 'wisplet-host-files-')))
    try {
      await writeFile(join(folder, 'page.js'), 'old old old')
      const file = await openSiteFile(folder, '/page.js')
      // A deploy writes the new file beside the old one and renames it into place.
      await writeFile(join(folder, 'page.js.new'), 'new')
      await rename(join(folder, 'page.js.new'), join(folder, 'page.js'))
      const body = (await file.read()).toString()
      await file.close()
      expect([body, file.tag.startsWith(`W/"${body.length.toString(16)}-`)]).toEqual(['old old old', true])
      const again = await openSiteFile(folder, '/page.js')
      expect((await again.read()).toString()).toBe('new')
      await again.close()
    } finally {
      await rm(folder, { recursive: true, force: true })
    }
  })

  it('takes a named pipe for missing without waiting for a writer', async () => {
    const folder = await realpath(await mkdtemp(join(tmpdir(), 'wisplet-host-files-')))
    try {
      execFileSync('mkfifo', [join(folder, 'pipe.js')])
      expect(await openSiteFile(folder, '/pipe.js')).toBeNull()
    } finally {
      await rm(folder, { recursive: true, force: true })
    }
  })
})
