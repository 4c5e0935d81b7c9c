// The main bundle's entry: every window of the desktop program and every page of the hosted web
// app starts here, once. A note window starts as a bar without the UI framework (fifty bars would
// otherwise each load and keep it); the hidden "sync" window only runs the sync; every other page
// loads the React views.
import { loadNotesEarly } from '../core/notes-storage'
import { FIRST_ROWS } from '../library/list-rows'
import { isDesktop, windowLabel, withoutWindowsFaces } from './bridge'
import { startNoteWindowPage } from './note-window-start'
import { installPageTasks } from './page-tasks'
import { routePage } from './page-route'
// The page's and the bar's rules only; the other views' come with their code.
import './styles.css'

// Before any view's code loads: React's scheduler picks how it yields when its module runs.
if (isDesktop) installPageTasks(window)
// Before the first layout: the engine looks each family of the list up for every size and weight.
if (withoutWindowsFaces) document.documentElement.classList.add('without-windows-faces')

const route = routePage(windowLabel, window.location.pathname)
if (route.kind === 'note') {
  startNoteWindowPage(route.noteId!, document.documentElement, document.getElementById('root')!)
} else if (route.kind === 'sync') {
  // It shows nothing, so it loads none of the views or their style rules.
  void import('../sync').then(
    (sync) => sync.runSyncWindow(),
    (failure: unknown) => console.error('the sync could not be loaded', failure),
  )
} else if (route.kind === 'library') {
  // The list's first rows are asked for while the page loads its views (the whole list follows
  // once they are drawn), and the library's view is loaded beside the views' start and handed to
  // it: the loaded-on-demand view suspends its first render, and React shows a view that comes
  // after a fallback only 300 ms after that fallback. Where the chunk fails to load, the page
  // starts with the on-demand view, which says so.
  loadNotesEarly(FIRST_ROWS)
  const library = import('../library/LibraryView').then(
    (chunk) => chunk.LibraryView,
    () => undefined,
  )
  void Promise.all([import('./app-start'), library]).then(([{ startApp }, LibraryView]) =>
    startApp(LibraryView ? { LibraryView } : {}),
  )
} else {
  void import('./app-start').then(({ startApp }) => startApp())
}
