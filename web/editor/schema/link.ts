import { Link } from '@tiptap/extension-link'

import { isAllowedAddress } from './link-address'

/**
 * Links: written as `a` with target, rel, class, href and title. Notes are edited, not browsed,
 * so a click places the cursor instead of opening the address. Typed and pasted addresses become
 * links; a bare host name gets the http scheme.
 */
export const NoteLink = Link.configure({
  openOnClick: false,
  autolink: true,
  linkOnPaste: true,
  defaultProtocol: 'http',
  isAllowedUri: (url) => isAllowedAddress(url),
})
