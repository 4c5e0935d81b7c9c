// The static host's header rules, read from the site's "_headers" file: a path pattern on a line
// of its own in the first column, then its headers, each indented by two spaces as "Name: value".
// "*" in a pattern matches any run of characters. Blank lines and "#" comments are skipped.

// What an HTTP header value may hold: tabs, visible ASCII and blanks, and Latin-1 bytes; text in
// other scripts has to be encoded (as RFC 8187 does for file names).
const HEADER_VALUE = /^[\t\x20-\x7e\x80-\xff]*$/

function patternToRegExp(pattern) {
  const literal = pattern.split('*').map((part) => part.replace(/[.+?^${}()|[\]\\]/g, '\\$&'))
  return new RegExp(`^${literal.join('.*')}$`, 's')
}

/** Parses the text of a "_headers" file; throws on a line it cannot place, naming its number. */
export function parseHeaderRules(text) {
  const rules = []
  const lines = text.split(/\r?\n/)
  lines.forEach((line, index) => {
    if (line.trim() === '' || line.trimStart().startsWith('#')) return
    if (!/^\s/.test(line)) {
      const pattern = line.trimEnd()
      rules.push({ pattern, matcher: patternToRegExp(pattern), headers: [] })
      return
    }
    const header = /^\s+([!#$%&'*+.^_`|~0-9A-Za-z-]+):\s*(.*?)\s*$/.exec(line)
    const rule = rules.at(-1)
    if (!header || !rule) throw new Error(`_headers line ${index + 1} is neither a path nor a header: ${line}`)
    // Refused here rather than at the first request that matches, where it would end the host.
    if (!HEADER_VALUE.test(header[2])) {
      throw new Error(`_headers line ${index + 1} has a character a header value cannot carry (Latin-1 only): ${line}`)
    }
    rule.headers.push([header[1], header[2]])
  })
  return rules
}

/**
 * The headers the rules give a request for `path` (the decoded path of the address, before any
 * mapping to a file), in file order; a later rule's header replaces an earlier one of the same name,
 * whatever the case of the names.
 */
export function headersFor(rules, path) {
  const chosen = new Map()
  for (const rule of rules) {
    if (!rule.matcher.test(path)) continue
    for (const [name, value] of rule.headers) chosen.set(name.toLowerCase(), [name, value])
  }
  return [...chosen.values()]
}
