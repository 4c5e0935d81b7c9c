// The static host of the built site (dist/): the way to publish the hosted web app on one machine,
// and the server the browser tests load it from. Files are served as they are stored, with the
// response headers of the site's own "_headers" rules over the host's defaults; directories are
// never listed.
//
//   node site-host/static-host.mjs [site folder, default dist] [--port N, default 8080] [--host H]
import { readFile, realpath } from 'node:fs/promises'
import { createServer } from 'node:http'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

import { contentTypeFor } from './content-types.mjs'
import { headersFor, parseHeaderRules } from './header-rules.mjs'
import { openSiteFile } from './site-files.mjs'
import { decodeRequestPath, isPagePath, siteFileFor } from './site-paths.mjs'

async function readRules(root) {
  let text
  try {
    text = await readFile(join(root, '_headers'), 'utf8')
  } catch (error) {
    if (error.code === 'ENOENT') return []
    throw error
  }
  return parseHeaderRules(text)
}

function plain(response, status, text, extra = {}) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'X-Content-Type-Options': 'nosniff', ...extra })
  response.end(text)
}

// The built files under "/assets/" carry a content hash in their names, so a copy never goes stale.
const IMMUTABLE = 'public, max-age=31536000, immutable'

/**
 * The headers a site file of content type `type` gets for the request path `path` before the
 * rules: page documents are revalidated on every load, so a deploy that removes the old built
 * files never leaves a browser on a page that names them; the app and the administrator page may
 * not be shown in another site's frame.
 */
function defaultHeaders(path, type) {
  const headers = [
    ['Content-Type', type],
    ['X-Content-Type-Options', 'nosniff'],
  ]
  if (type.startsWith('text/html')) headers.push(['Cache-Control', 'no-cache'])
  else if (path.startsWith('/assets/')) headers.push(['Cache-Control', IMMUTABLE])
  if (isPagePath(path)) headers.push(['Content-Security-Policy', "frame-ancestors 'none'"])
  return headers
}

/** `defaults` with every header of `rules` in place of a default of the same name, case aside. */
function mergedHeaders(defaults, rules) {
  const merged = new Map()
  for (const [name, value] of [...defaults, ...rules]) merged.set(name.toLowerCase(), [name, value])
  return Object.fromEntries(merged.values())
}

/**
 * Serves the site folder `root` on `host`:`port` (0 = a free port). Resolves once listening with
 * `{ url, server, close() }`. `onRequest(method, target)` sees every request as it arrives.
 */
export async function startSiteHost({ root, port = 0, host = '127.0.0.1', onRequest } = {}) {
  const site = await realpath(resolve(root))
  const rules = await readRules(site)

  async function answer(request, response) {
    onRequest?.(request.method, request.url)
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      return plain(response, 405, 'Method Not Allowed\n', { Allow: 'GET, HEAD' })
    }
    const path = decodeRequestPath(request.url ?? '')
    if (path === null) return plain(response, 400, 'Bad Request\n')
    const file = await openSiteFile(site, siteFileFor(path))
    if (!file) return plain(response, 404, 'Not Found\n')
    try {
      const headers = mergedHeaders(
        [...defaultHeaders(path, contentTypeFor(file.path)), ['ETag', file.tag], ['Last-Modified', file.info.mtime.toUTCString()]],
        headersFor(rules, path),
      )
      if (request.headers['if-none-match'] === file.tag) {
        response.writeHead(304, headers)
        return response.end()
      }
      const body = await file.read()
      headers['Content-Length'] = body.length
      response.writeHead(200, headers)
      response.end(request.method === 'HEAD' ? undefined : body)
    } finally {
      await file.close().catch(() => {})
    }
  }

  // No request may end the host: whatever goes wrong answers that request alone.
  const server = createServer((request, response) => {
    answer(request, response).catch((error) => {
      console.error(`static host: ${request.method} ${request.url}: ${error.message}`)
      if (!response.headersSent) plain(response, 500, 'Internal Server Error\n')
      else response.destroy()
    })
  })

  await new Promise((done, fail) => {
    server.once('error', fail)
    server.listen(port, host, () => {
      server.off('error', fail)
      done()
    })
  })
  const address = server.address()
  const shownHost = address.family === 'IPv6' ? `[${address.address}]` : address.address
  return {
    url: `http://${shownHost}:${address.port}`,
    server,
    close: () =>
      new Promise((done) => {
        server.close(() => done())
        server.closeAllConnections()
      }),
  }
}

function parseArguments(args) {
  const options = { root: 'dist', port: 8080, host: '127.0.0.1' }
  for (let i = 0; i < args.length; i++) {
    const arg = args[i]
    if (arg === '--port') options.port = Number(args[++i])
    else if (arg === '--host') options.host = args[++i]
    else if (arg.startsWith('--')) throw new Error(`unknown option ${arg}`)
    else options.root = arg
  }
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) {
    throw new Error('--port needs a number from 0 to 65535')
  }
  return options
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    const options = parseArguments(process.argv.slice(2))
    const host = await startSiteHost(options)
    console.log(`Serving ${resolve(options.root)} at ${host.url}/ (app at ${host.url}/app/)`)
    const stop = () => host.close().then(() => process.exit(0))
    process.on('SIGINT', stop)
    process.on('SIGTERM', stop)
  } catch (error) {
    console.error(`static host: ${error.message}`)
    process.exit(1)
  }
}
