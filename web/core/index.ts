// The page's notes and settings: models, persistence, colours and the text helpers views share.
export { errorText, type Note } from './note'
export { mergeById, newNoteId } from './note-merge'
export { noteBody, noteDeleted, noteHtmlText, noteTags, noteTime, readNote } from './note-fields'
export {
  BROWSER_NOTES_KEY,
  EVERY_NOTE,
  NOTES_CHANGED_EVENT,
  changeTouches,
  dropNotes,
  fetchNotes,
  fetchPurgedNotes,
  readBrowserNotes,
  readNotesChange,
  storeNotes,
  watchNotes,
  type NotesChange,
} from './notes-storage'
export { NotesModel, saveDelayMs, type Draft, type NotesModelOptions, type NotesState } from './NotesModel'
export { noteColor, noteColorVars, noteColors, pageDefaultColor, setDefaultColor, type NoteColor } from './note-colors'
export { ColorPicker, type ColorPickerProps } from './ColorPicker'
export {
  UNTITLED,
  filterNotes,
  hasSpaceRuns,
  noteExcerpt,
  notePreview,
  noteTitle,
  relativeTime,
  tagCounts,
  taskProgress,
  type NoteFilter,
  type TaskProgress,
} from './note-text'
export {
  BROWSER_SETTINGS_KEY,
  applySettings,
  arrangeOrderLabels,
  barSizes,
  defaultSettings,
  loadSettings,
  panelSizes,
  withDefaults,
  type Settings,
  type SizeEntry,
} from './settings'
export { SettingsModel } from './SettingsModel'
export { useNotesModel, useNotesState, useSettingsModel, useSettingsState } from './model-hooks'
