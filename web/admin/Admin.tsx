// Entry of the administrator page's own chunk: page start-up loads it, with its style sheet, only
// on "/admin".
import './admin.css'

export { AdminConsole as default } from './AdminConsole'
