import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeIpc, uninstallFakeIpc, type FakeIpc } from '../shell/testing/fakeIpc'
import { noteColor, setDefaultColor } from './note-colors'
import { SettingsModel } from './SettingsModel'
import {
  BROWSER_SETTINGS_KEY,
  applySettings,
  barSizes,
  defaultSettings,
  loadSettings,
  panelSizes,
} from './settings'

const fontSize = () => document.documentElement.style.getPropertyValue('--editor-font-size')

let stops: Array<() => void> = []
function startModel(): SettingsModel {
  const model = new SettingsModel()
  stops.push(model.start())
  return model
}
const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

beforeEach(() => {
  localStorage.clear()
  document.documentElement.style.removeProperty('--editor-font-size')
})

afterEach(() => {
  for (const stop of stops) stop()
  stops = []
  uninstallFakeIpc()
  setDefaultColor('yellow')
})

describe('defaults and tables', () => {
  it('with nothing stored: small bar, medium panel, yellow, on top, 14 px, recent, snapping', async () => {
    const settings = await loadSettings()
    expect(settings).toEqual({
      barSize: 'small',
      panelSize: 'medium',
      defaultColor: 'yellow',
      alwaysOnTop: true,
      fontSize: 14,
      arrangeOrder: 'recent',
      snap: true,
    })
    expect(barSizes[settings.barSize]).toMatchObject({ width: 140, height: 18 })
    expect(panelSizes[settings.panelSize]).toMatchObject({ width: 360, height: 480 })
    expect(Object.keys(barSizes)).toEqual(['tiny', 'square', 'small', 'medium'])
  })
})

describe('loadSettings', () => {
  it.each([
    ['a stored key wins whatever its value', '{"fontSize":"huge","extra":1}', { fontSize: 'huge', extra: 1 }],
    ['a missing key comes from the defaults', '{"barSize":"tiny"}', { barSize: 'tiny', fontSize: 14 }],
    ['unparsable text gives the defaults', '{oops', defaultSettings],
    ['a stored non-object gives the defaults', '[1,2]', defaultSettings],
  ])('in a browser: %s', async (_name, text, expected) => {
    localStorage.setItem(BROWSER_SETTINGS_KEY, text)
    expect(await loadSettings()).toMatchObject(expected)
  })

  it('on the desktop asks the shell, and a failure gives the defaults', async () => {
    const shell = installFakeIpc('settings')
    shell.answer('load_settings', () => ({ snap: false }))
    expect(await loadSettings()).toEqual({ ...defaultSettings, snap: false })
    shell.fail('load_settings', 'settings.json is unreadable')
    expect(await loadSettings()).toEqual(defaultSettings)
  })
})

describe('applySettings', () => {
  it('sets the editor font size and the default note colour', () => {
    applySettings({ ...defaultSettings, fontSize: 18, defaultColor: 'navy' })
    expect(fontSize()).toBe('18px')
    expect(noteColor({}).id).toBe('navy')
  })
})

describe('SettingsModel on the desktop', () => {
  let shell: FakeIpc
  beforeEach(() => {
    shell = installFakeIpc('settings')
    shell.answer('load_settings', () => ({ barSize: 'medium', custom: 'kept' }))
  })

  it('saves the whole record, applied here at once', async () => {
    const model = startModel()
    expect(model.settings).toBeNull()
    await model.save({ fontSize: 16 })
    expect(shell.callsTo('save_settings')).toHaveLength(0)
    await settle()

    const saving = model.save({ fontSize: 16 })
    expect(model.settings?.fontSize).toBe(16)
    expect(fontSize()).toBe('16px')
    await saving
    expect(shell.argsOf('save_settings')).toEqual([
      { settings: { ...defaultSettings, barSize: 'medium', custom: 'kept', fontSize: 16 } },
    ])
  })

  it('takes every "settings-changed" over the defaults, in every window', async () => {
    const model = startModel()
    await settle()
    shell.send('settings-changed', { defaultColor: 'navy', fontSize: 13 })
    expect(model.settings).toEqual({ ...defaultSettings, defaultColor: 'navy', fontSize: 13 })
    expect(noteColor({}).id).toBe('navy')
    expect(fontSize()).toBe('13px')
  })

  it('rejects a failed save with the shell\'s text and keeps the new record here', async () => {
    const model = startModel()
    await settle()
    shell.fail('save_settings', 'disk full')
    await expect(model.save({ snap: false })).rejects.toBe('disk full')
    expect(model.settings?.snap).toBe(false)
  })

  it('sends one save at a time, the newest waiting record next, and settles every caller', async () => {
    const model = startModel()
    await settle()
    // The shell answers each save only when the test lets it, as a slow disk would.
    const answers: Array<(failure?: string) => void> = []
    shell.answer(
      'save_settings',
      () => new Promise((resolve, reject) => answers.push((failure) => (failure ? reject(failure) : resolve(null)))),
    )
    const outcomes: string[] = []
    const track = (name: string, saving: Promise<void>) =>
      saving.then(() => outcomes.push(`${name} ok`), (e) => outcomes.push(`${name} ${e}`))
    const saves = [12, 13, 16, 18].map((size) => track(`${size}`, model.save({ fontSize: size })))
    await settle()
    expect(shell.argsOf('save_settings').map((a) => (a!.settings as { fontSize: number }).fontSize)).toEqual([12])

    answers[0]()
    await settle()
    // 13 and 16 were replaced by 18 before their turn came.
    expect(shell.argsOf('save_settings').map((a) => (a!.settings as { fontSize: number }).fontSize)).toEqual([12, 18])
    expect(outcomes).toEqual(['12 ok'])

    answers[1]('disk full')
    await Promise.all(saves)
    expect(outcomes).toEqual(['12 ok', '13 disk full', '16 disk full', '18 disk full'])

    // After a failure the queue still runs.
    const later = model.save({ snap: false })
    await settle()
    answers[2]()
    await later
    expect(shell.callsTo('save_settings')).toHaveLength(3)
  })

  it('keeps its own newer record while its saves are on their way, and follows others again after', async () => {
    const model = startModel()
    await settle()
    let answer!: () => void
    // As the shell does once the file is written: the event of this save, then its answer.
    shell.answer('save_settings', (args) => new Promise((resolve) => {
      answer = () => {
        shell.send('settings-changed', args!.settings)
        resolve(null)
      }
    }))
    const first = model.save({ fontSize: 16 })
    await settle()
    const second = model.save({ barSize: 'tiny' })
    // The first save's event arrives while the second still waits for its turn...
    answer()
    await first
    expect(model.settings).toMatchObject({ fontSize: 16, barSize: 'tiny' })
    // ...and a change made now builds on both before it.
    const third = model.save({ snap: false })
    await settle()
    answer()
    await second
    await settle()
    answer()
    await third
    expect(shell.argsOf('save_settings').map((a) => a!.settings)).toMatchObject([
      { fontSize: 16, barSize: 'medium' },
      { fontSize: 16, barSize: 'tiny' },
      { fontSize: 16, barSize: 'tiny', snap: false },
    ])
    expect(model.settings).toMatchObject({ fontSize: 16, barSize: 'tiny', snap: false })

    shell.send('settings-changed', { fontSize: 12 })
    expect(model.settings).toEqual({ ...defaultSettings, fontSize: 12 })
  })

  it('stops following the shell when stopped', async () => {
    const model = new SettingsModel()
    const stop = model.start()
    await settle()
    stop()
    await settle()
    expect(shell.isListening('settings-changed')).toBe(false)
  })
})

describe('SettingsModel in a plain browser', () => {
  it('writes the whole record and follows saves made in other tabs', async () => {
    const model = startModel()
    const changes = vi.fn()
    model.subscribe(changes)
    await settle()
    await model.save({ arrangeOrder: 'title' })
    expect(JSON.parse(localStorage.getItem(BROWSER_SETTINGS_KEY)!)).toEqual({
      ...defaultSettings,
      arrangeOrder: 'title',
    })

    localStorage.setItem(BROWSER_SETTINGS_KEY, JSON.stringify({ fontSize: 12 }))
    window.dispatchEvent(new StorageEvent('storage', { key: 'wisplet.notes' }))
    await settle()
    expect(model.settings?.fontSize).toBe(14)
    window.dispatchEvent(new StorageEvent('storage', { key: BROWSER_SETTINGS_KEY }))
    await settle()
    expect(model.settings).toEqual({ ...defaultSettings, fontSize: 12 })
    expect(fontSize()).toBe('12px')
    expect(changes).toHaveBeenCalledTimes(3)
  })
})
