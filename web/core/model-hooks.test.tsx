import { act, StrictMode, useLayoutEffect } from 'react'
import { afterEach, describe, expect, it } from 'vitest'
import { cleanup, render, screen } from '@testing-library/react'
import { installFakeIpc, uninstallFakeIpc } from '../shell/testing/fakeIpc'
import { useNotesModel, useSettingsModel } from './model-hooks'
import { noteTitle } from './note-text'
import { note } from './testing/note-builder'

afterEach(() => {
  cleanup()
  uninstallFakeIpc()
})

function Titles() {
  const notes = useNotesModel()
  const settings = useSettingsModel().settings
  return (
    <p>
      {notes.loaded ? notes.notes.map(noteTitle).join(',') : 'loading'} / {settings ? settings.fontSize : '-'}
    </p>
  )
}

describe('model hooks', () => {
  it('render each change and end the subscriptions with the view', async () => {
    const shell = installFakeIpc('library')
    let stored = [note('a', { body: '하나' })]
    shell.answer('load_notes', () => stored)
    shell.answer('load_settings', () => ({ fontSize: 16 }))
    const view = render(
      <StrictMode>
        <Titles />
      </StrictMode>,
    )
    expect(screen.getByText(/loading/)).toBeTruthy()
    await act(async () => {})
    expect(screen.getByText('하나 / 16')).toBeTruthy()

    stored = [note('b', { body: '둘' })]
    await act(async () => shell.send('notes-changed'))
    expect(screen.getByText('하나,둘 / 16')).toBeTruthy()
    await act(async () => shell.send('settings-changed', { fontSize: 12 }))
    expect(screen.getByText('하나,둘 / 12')).toBeTruthy()

    view.unmount()
    await act(async () => {})
    expect(['notes-changed', 'settings-changed', 'flush'].filter((e) => shell.isListening(e))).toEqual([])
  })

  it('start the notes model as the view is committed, before the frame is painted', () => {
    const shell = installFakeIpc('library')
    shell.answer('load_notes', () => [])
    let askedByCommit = -1
    // Layout effects run in tree order before the page paints; passive effects only after.
    function Committed() {
      useLayoutEffect(() => {
        askedByCommit = shell.callsTo('load_notes').length
      }, [])
      return null
    }
    render(
      <>
        <Titles />
        <Committed />
      </>,
    )
    expect(askedByCommit).toBe(1)
  })
})
