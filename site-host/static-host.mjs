// The static host of the built site (dist/): the way to publish the hosted web app on one machine,
// and the server the browser tests load it from. Files are served as they are stored, with the
// response headers of the site's own "_headers" rules; directories are never listed.
//
//   node site-host/static-host.mjs [site folder, default dist] [--port N, default 8080] [--host H]
import { readFile, realpath, stat } from 'node:fs/promises'
import { createServer } from 'node:http'
import { join, resolve, sep } from 'node:path'
import { fileURLToPath } from 'node:url'

import { contentTypeFor } from './content-types.mjs'
import { headersFor, parseHeaderRules } from './header-rules.mjs'
import { decodeRequestPath, siteFileFor } from './site-paths.mjs'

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

// The regular file under `root` for the site file `file`, or null. Symbolic links that lead out of
// the folder count as missing, like any other path outside it.
async function regularFileIn(root, file) {
  try {
    const real = await realpath(join(root, file))
    if (!real.startsWith(root + sep)) return null
    const info = await stat(real)
    return info.isFile() ? { path: real, info } : null
  } catch {
    return null
  }
}

function plain(response, status, text, extra = {}) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...extra })
  response.end(text)
}

/**
 * Serves the site folder `root` on `host`:`port` (0 = a free port). Resolves once listening with
 * `{ url, server, close() }`. `onRequest(method, target)` sees every request as it arrives.
 */
export async function startSiteHost({ root, port = 0, host = '127.0.0.1', onRequest } = {}) {
  const site = await realpath(resolve(root))
  const rules = await readRules(site)

  const server = createServer(async (request, response) => {
    onRequest?.(request.method, request.url)
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      return plain(response, 405, 'Method Not Allowed\n', { Allow: 'GET, HEAD' })
    }
    const path = decodeRequestPath(request.url ?? '')
    if (path === null) return plain(response, 400, 'Bad Request\n')
    const found = await regularFileIn(site, siteFileFor(path))
    if (!found) return plain(response, 404, 'Not Found\n')

    const tag = `W/"${found.info.size.toString(16)}-${Math.floor(found.info.mtimeMs).toString(16)}"`
    const headers = {
      'Content-Type': contentTypeFor(found.path),
      ETag: tag,
      'Last-Modified': found.info.mtime.toUTCString(),
    }
    for (const [name, value] of headersFor(rules, path)) headers[name] = value
    if (request.headers['if-none-match'] === tag) {
      response.writeHead(304, headers)
      return response.end()
    }
    let body
    try {
      body = await readFile(found.path)
    } catch {
      return plain(response, 404, 'Not Found\n')
    }
    headers['Content-Length'] = body.length
    response.writeHead(200, headers)
    response.end(request.method === 'HEAD' ? undefined : body)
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
