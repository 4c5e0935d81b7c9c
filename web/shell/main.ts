// The main bundle's entry: every window of the desktop program and every page of the hosted web
// app starts here, once. A note window starts as a bar without the UI framework (fifty bars would
// otherwise each load and keep it); every other page loads the React views.
import { windowLabel } from './bridge'
import { startNoteWindowPage } from './note-window-start'
import { routePage } from './page-route'
// The page's and the bar's rules only; the other views' come with their code.
import './styles.css'

const route = routePage(windowLabel, window.location.pathname)
if (route.kind === 'note') {
  startNoteWindowPage(route.noteId!, document.documentElement, document.getElementById('root')!)
} else {
  void import('./app-start').then(({ startApp }) => startApp())
}
