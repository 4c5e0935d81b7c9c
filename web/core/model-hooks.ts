// React's view of the plain models: a component that owns a model starts it on mount and stops
// it on unmount; any component re-renders when the model publishes.
import { useEffect, useLayoutEffect, useState, useSyncExternalStore } from 'react'
import { NotesModel, type NotesModelOptions, type NotesState } from './NotesModel'
import { SettingsModel } from './SettingsModel'
import type { Settings } from './settings'

/**
 * The notes model of this view, running while the view is mounted. It starts before the first
 * frame is painted rather than after: notes that have arrived by then are in that frame.
 */
export function useNotesModel(options?: NotesModelOptions): NotesModel {
  const [model] = useState(() => new NotesModel(options))
  useLayoutEffect(() => model.start(), [model])
  useNotesState(model)
  return model
}

/** Re-renders on every change of a notes model owned elsewhere; answers its current state. */
export function useNotesState(model: NotesModel): NotesState {
  return useSyncExternalStore(model.subscribe, model.getSnapshot)
}

/** The settings model of this view, running while the view is mounted. */
export function useSettingsModel(): SettingsModel {
  const [model] = useState(() => new SettingsModel())
  useEffect(() => model.start(), [model])
  useSettingsState(model)
  return model
}

/** Re-renders on every change of a settings model owned elsewhere; null until loaded. */
export function useSettingsState(model: SettingsModel): Settings | null {
  return useSyncExternalStore(model.subscribe, model.getSnapshot)
}
