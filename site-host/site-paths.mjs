// Which file of the built site answers a request path. The app page answers "/app/" and "/admin"
// with every path below them, since the page routes by its own path; "/terms" and "/privacy" are
// the two documents without their ".html". A path that could leave the site folder is refused.

const PAGE_DOCUMENT = '/index.html'
const DOCUMENTS = new Map([
  ['/', PAGE_DOCUMENT],
  ['/terms', '/terms.html'],
  ['/privacy', '/privacy.html'],
])
const PAGE_PREFIXES = ['/app', '/admin']

/**
 * The request target's path decoded, or null when it cannot be a path of the site: not absolute,
 * a broken percent-escape, a NUL or backslash, or a "." or ".." segment (encoded or not).
 */
export function decodeRequestPath(target) {
  const raw = target.split(/[?#]/, 1)[0]
  if (!raw.startsWith('/')) return null
  let path
  try {
    path = decodeURIComponent(raw)
  } catch {
    return null
  }
  if (path.includes('\0') || path.includes('\\')) return null
  if (path.split('/').some((segment) => segment === '.' || segment === '..')) return null
  return path
}

/** Whether the decoded request `path` is one of the app's or the administrator page's own. */
export function isPagePath(path) {
  return PAGE_PREFIXES.some((prefix) => path === prefix || path.startsWith(`${prefix}/`))
}

/** The site file (a path from the site root) that answers the decoded request `path`. */
export function siteFileFor(path) {
  const document = DOCUMENTS.get(path)
  if (document) return document
  if (isPagePath(path)) return PAGE_DOCUMENT
  return path
}
