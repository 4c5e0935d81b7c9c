// The rules of every view besides the note bar, added by the code of the views that show them: a
// note window is a bar until its first expand and its document carries only the page's and the
// bar's rules. They follow those rules, as the later part of one sheet; the page document itself
// keeps its one linked sheet.
import rules from './view-styles.css?inline'

if (!document.getElementById('view-styles')) {
  const sheet = document.createElement('style')
  sheet.id = 'view-styles'
  sheet.textContent = rules
  document.head.append(sheet)
}
