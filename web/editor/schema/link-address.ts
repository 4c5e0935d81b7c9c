// Which link addresses the editor keeps. A stored note can come from anywhere (another machine, the
// sync service, a paste), so an address whose scheme could run code in the page — javascript:,
// data:, vbscript: and the like — must never reach an href.

const ALLOWED_SCHEMES = ['http', 'https', 'ftp', 'ftps', 'mailto', 'tel', 'callto', 'sms', 'cid', 'xmpp']

// Browsers ignore control characters and blanks inside a scheme ("java\tscript:" still runs), so the
// test looks at the address with all of them removed.
const IGNORED_BY_BROWSERS = /[\u0000-\u0020\u007f-\u00a0\u1680\u180e\u2000-\u2029\u205f\u3000\ufeff]/g

const ALLOWED_SCHEME = new RegExp(`^(?:${ALLOWED_SCHEMES.join('|')}):`, 'i')

// The leading run of characters that may form a scheme; an address has a scheme only when that
// run is followed by a colon.
const SCHEME_LIKE_RUN = /^[a-z0-9+.-]*/i

/** True when `href` may be written as a link target: an allowed scheme, or no scheme at all. */
export function isAllowedAddress(href: string | null | undefined): boolean {
  if (!href) return true
  const address = href.replace(IGNORED_BY_BROWSERS, '')
  if (ALLOWED_SCHEME.test(address)) return true
  if (!/^[a-z]/i.test(address)) return true
  const run = SCHEME_LIKE_RUN.exec(address)![0]
  return address.charAt(run.length) !== ':'
}
