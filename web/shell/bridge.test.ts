import { afterEach, describe, expect, it } from 'vitest'
import * as bridge from './bridge'
import { installFakeIpc, uninstallFakeIpc } from './testing/fakeIpc'

afterEach(() => uninstallFakeIpc())

describe('desktop decision', () => {
  it('is a plain browser labelled "web" without the shell object', async () => {
    uninstallFakeIpc()
    expect(bridge.isDesktop).toBe(false)
    expect(bridge.windowLabel).toBe('web')
    await expect(bridge.invoke('load_notes')).rejects.toMatch('load_notes')
  })

  it('is a desktop window with the label the shell bound', () => {
    installFakeIpc('note-abc')
    expect(bridge.isDesktop).toBe(true)
    expect(bridge.windowLabel).toBe('note-abc')
  })

  it('goes without the Windows faces only where the shell says the system has neither', () => {
    for (const [windowsFaces, without] of [[false, true], [true, false], [undefined, false]] as const) {
      const shell = installFakeIpc('note-abc')
      bridge.connectBridgeForTesting(Object.assign(shell, { windowsFaces }))
      expect(bridge.withoutWindowsFaces, `windowsFaces ${windowsFaces}`).toBe(without)
    }
    uninstallFakeIpc()
    expect(bridge.withoutWindowsFaces).toBe(false)
  })
})

describe('invoke', () => {
  it('passes the command and arguments and settles with the answer or the error text', async () => {
    const shell = installFakeIpc('library')
    shell.answer('new_note', (args) => `id-for-${(args?.tags as string[]).join(',')}`)
    shell.fail('save_notes', 'poisoned lock: another task failed inside')
    await expect(bridge.invoke('new_note', { tags: ['a'], open: false })).resolves.toBe('id-for-a')
    await expect(bridge.invoke('save_notes', { notes: [] })).rejects.toBe(
      'poisoned lock: another task failed inside',
    )
    expect(shell.calls.map((c) => c.cmd)).toEqual(['new_note', 'save_notes'])
  })
})

describe('events', () => {
  it('registers one shell listener per event and reaches every local handler once', async () => {
    const shell = installFakeIpc('library')
    const seen: string[] = []
    const stopA = await bridge.listen<number>('notes-changed', (p) => seen.push(`a${p}`))
    const stopB = await bridge.listen<number>('notes-changed', (p) => seen.push(`b${p}`))
    expect(shell.callsTo('plugin:event|listen')).toHaveLength(1)

    shell.send('notes-changed', 1)
    expect(seen).toEqual(['a1', 'b1'])

    stopA()
    stopA()
    shell.send('notes-changed', 2)
    expect(seen).toEqual(['a1', 'b1', 'b2'])
    expect(shell.callsTo('plugin:event|unlisten')).toHaveLength(0)

    stopB()
    await Promise.resolve()
    await Promise.resolve()
    expect(shell.argsOf('plugin:event|unlisten')).toEqual([{ event: 'notes-changed', eventId: 1 }])
    expect(shell.isListening('notes-changed')).toBe(false)
  })

  it('keeps delivering to the other handlers when one throws', async () => {
    const shell = installFakeIpc('library')
    const seen: unknown[] = []
    const quiet = console.error
    console.error = () => {}
    try {
      await bridge.listen('flush', () => {
        throw new Error('boom')
      })
      await bridge.listen('flush', (p) => seen.push(p))
      shell.send('flush', 'x')
    } finally {
      console.error = quiet
    }
    expect(seen).toEqual(['x'])
  })

  it('rejects a refused listen and registers afresh on the next one', async () => {
    const shell = installFakeIpc('tip')
    shell.fail('plugin:event|listen', 'plugin:event|listen not allowed on window tip')
    await expect(bridge.listen('expand', () => {})).rejects.toMatch('not allowed')

    shell.answer('plugin:event|listen', () => 7)
    const stop = await bridge.listen('expand', () => {})
    expect(shell.callsTo('plugin:event|listen')).toHaveLength(2)
    stop()
  })

  it('sends the listens of one turn as one call and hands each event to its own handlers', async () => {
    const shell = installFakeIpc('note-a')
    const seen: unknown[] = []
    const stops = await Promise.all(
      ['expand', 'window-moved', 'flush', 'expand'].map((event, i) => bridge.listen(event, (p) => seen.push([i, event, p]))),
    )
    expect(shell.argsOf('plugin:event|listen')).toEqual([{ events: ['expand', 'window-moved', 'flush'] }])
    shell.send('window-moved', { x: 1, y: 2 })
    shell.send('expand')
    shell.send('flush', 'now')
    expect(seen).toEqual([
      [1, 'window-moved', { x: 1, y: 2 }],
      [0, 'expand', null],
      [3, 'expand', null],
      [2, 'flush', 'now'],
    ])
    // Each ends with the id the shell gave its own event.
    stops[1]()
    await Promise.resolve()
    expect(shell.argsOf('plugin:event|unlisten')).toEqual([{ event: 'window-moved', eventId: 2 }])
    expect(['expand', 'window-moved', 'flush'].filter((e) => shell.isListening(e))).toEqual(['expand', 'flush'])
  })

  it('sends the waiting listens before any other call, so the shell sees every call in its order', async () => {
    const shell = installFakeIpc('note-a')
    const listening = Promise.all([bridge.listen('notes-changed', () => {}), bridge.listen('flush', () => {})])
    const load = bridge.invoke('load_notes')
    const later = bridge.listen('settings-changed', () => {})
    await Promise.all([listening, load, later])
    expect(shell.calls).toEqual([
      { cmd: 'plugin:event|listen', args: { events: ['notes-changed', 'flush'] } },
      { cmd: 'load_notes', args: undefined },
      { cmd: 'plugin:event|listen', args: { event: 'settings-changed' } },
    ])
  })

  it('rejects every listen of a refused or unanswered batch, and registers them afresh later', async () => {
    const shell = installFakeIpc('tip')
    shell.fail('plugin:event|listen', 'plugin:event|listen not allowed on window tip')
    const refused = [bridge.listen('expand', () => {}), bridge.listen('flush', () => {})]
    for (const listen of refused) await expect(listen).rejects.toMatch('not allowed')

    shell.answer('plugin:event|listen', () => 7)
    const unanswered = [bridge.listen('expand', () => {}), bridge.listen('flush', () => {})]
    for (const listen of unanswered) await expect(listen).rejects.toMatch('no listener ids')

    shell.answer('plugin:event|listen', (args) => (args?.events as string[]).map((_, i) => 10 + i))
    await Promise.all([bridge.listen('expand', () => {}), bridge.listen('flush', () => {})])
    expect(shell.callsTo('plugin:event|listen')).toHaveLength(3)
  })

  it('emits to all windows, this one included, and to one window by label', async () => {
    const shell = installFakeIpc('settings')
    const seen: unknown[] = []
    await bridge.listen('sync-status', (p) => seen.push(p))
    await bridge.emit('sync-status', { state: 'idle' })
    await bridge.emitTo('library', 'expand')
    await Promise.resolve()
    expect(shell.emitted()).toEqual([
      { event: 'sync-status', payload: { state: 'idle' } },
      { event: 'expand', payload: null, target: 'library' },
    ])
    expect(seen).toEqual([{ state: 'idle' }])
  })
})

describe('window, menu and plugin wrappers', () => {
  const w = bridge.currentWindow
  const cases: Array<[string, () => Promise<unknown>, string, unknown]> = [
    ['scale factor', () => w.scaleFactor(), 'plugin:window|scale_factor', undefined],
    ['outer position', () => w.outerPosition(), 'plugin:window|outer_position', undefined],
    ['outer size', () => w.outerSize(), 'plugin:window|outer_size', undefined],
    ['monitor', () => w.currentMonitor(), 'plugin:window|current_monitor', undefined],
    ['logical size', () => w.setSize({ width: 140, height: 18 }), 'plugin:window|set_size', { width: 140, height: 18 }],
    ['physical size', () => w.setSize({ width: 210, height: 27 }, 'physical'), 'plugin:window|set_size', { width: 210, height: 27, unit: 'physical' }],
    ['min size', () => w.setMinSize({ width: 220, height: 180 }), 'plugin:window|set_min_size', { width: 220, height: 180 }],
    ['no min size', () => w.setMinSize(null), 'plugin:window|set_min_size', {}],
    ['position', () => w.setPosition({ x: 1674, y: 192 }), 'plugin:window|set_position', { x: 1674, y: 192 }],
    ['resizable', () => w.setResizable(false), 'plugin:window|set_resizable', { value: false }],
    ['show', () => w.show(), 'plugin:window|show', undefined],
    ['focus', () => w.setFocus(), 'plugin:window|set_focus', undefined],
    ['close', () => w.close(), 'plugin:window|close', undefined],
    ['drag', () => w.startDragging(), 'plugin:window|start_dragging', undefined],
    ['resize drag', () => w.startResizeDragging('SouthEast'), 'plugin:window|start_resize_dragging', { direction: 'SouthEast' }],
    ['menu', () => bridge.nativeMenu.create([{ kind: 'separator' }]), 'plugin:menu|new', { items: [{ kind: 'separator' }] }],
    ['popup', () => bridge.nativeMenu.popup(3), 'plugin:menu|popup', { rid: 3 }],
    ['release', () => bridge.nativeMenu.release(3), 'plugin:resources|close', { rid: 3 }],
    ['autostart query', () => bridge.autostart.isEnabled(), 'plugin:autostart|is_enabled', undefined],
    ['autostart on', () => bridge.autostart.enable(), 'plugin:autostart|enable', undefined],
    ['autostart off', () => bridge.autostart.disable(), 'plugin:autostart|disable', undefined],
    ['open url', () => bridge.openUrl('https://example.com/'), 'plugin:opener|open_url', { url: 'https://example.com/' }],
    ['oauth start', () => bridge.oauth.start({ ports: [47321, 47322, 47323], response: '<p>ok</p>' }), 'plugin:oauth|start', { config: { ports: [47321, 47322, 47323], response: '<p>ok</p>' } }],
    ['oauth cancel', () => bridge.oauth.cancel(47322), 'plugin:oauth|cancel', { port: 47322 }],
  ]

  it.each(cases)('%s', async (_name, call, cmd, args) => {
    const shell = installFakeIpc('note-a')
    await call()
    expect(shell.calls).toEqual([{ cmd, args }])
  })

  it('hands moved, resized and oauth events to their handlers', async () => {
    const shell = installFakeIpc('note-a')
    const seen: unknown[] = []
    await w.onMoved((p) => seen.push(['moved', p]))
    await w.onResized((p) => seen.push(['resized', p]))
    await bridge.oauth.onUrl((url) => seen.push(['url', url]))
    shell.send('window-moved', { x: 5, y: 6 })
    shell.send('window-resized', { width: 540, height: 720 })
    shell.send('oauth://url', 'http://127.0.0.1:47321/?code=c')
    expect(seen).toEqual([
      ['moved', { x: 5, y: 6 }],
      ['resized', { width: 540, height: 720 }],
      ['url', 'http://127.0.0.1:47321/?code=c'],
    ])
  })
})
