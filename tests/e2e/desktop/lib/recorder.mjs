// A small HTTP server on 127.0.0.1 that records every request and serves fixed pages, so tests
// can see what a page fetched or whether a navigation ever left the program.

import http from 'node:http'

export async function startRecorder(pages = {}) {
  const requests = []
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1')
    requests.push({ path: url.pathname, query: Object.fromEntries(url.searchParams) })
    const page = pages[url.pathname]
    response.writeHead(page ? 200 : 204, {
      'content-type': 'text/html; charset=utf-8',
      'access-control-allow-origin': '*',
    })
    response.end(page ?? '')
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const origin = `http://127.0.0.1:${server.address().port}`
  return {
    origin,
    requests,
    hits: (path) => requests.filter((r) => r.path === path),
    close: () => new Promise((resolve) => server.close(resolve)),
  }
}
