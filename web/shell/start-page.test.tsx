import { act } from 'react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { cleanup, fireEvent, render, screen } from '@testing-library/react'
import { CrashScreen } from './CrashScreen'
import type { PageModules } from './page-modules'
import { startPage, type PageEnvironment } from './start-page'

let roots: Array<{ unmount(): void }> = []

afterEach(() => {
  act(() => roots.forEach((root) => root.unmount()))
  roots = []
  document.documentElement.className = ''
  document.body.innerHTML = ''
  cleanup()
})

function fakeModules(): PageModules & { calls: string[] } {
  const calls: string[] = []
  return {
    calls,
    NoteWindowView: ({ noteId }) => <div>note view {noteId}</div>,
    TipView: () => <div>tip view</div>,
    LibraryView: () => <div>library view</div>,
    SettingsView: () => <div>settings view</div>,
    AccountView: () => <div>account view</div>,
    watchSyncStatus: () => () => {},
    AdminConsole: () => <div>admin view</div>,
    runSyncWindow: () => calls.push('runSyncWindow'),
    startPageSync: () => calls.push('startPageSync'),
  }
}

function environment(fields: Partial<PageEnvironment> & { path?: string; hostname?: string }) {
  const root = document.createElement('div')
  root.id = 'root'
  document.body.append(root)
  const registered: string[] = []
  const replaced: string[] = []
  const env: PageEnvironment = {
    isDesktop: true,
    label: 'library',
    location: {
      hostname: fields.hostname ?? 'localhost',
      pathname: fields.path ?? '/',
      search: '',
      hash: '',
      replace: (url) => replaced.push(url),
    },
    defaultHost: 'wisplet.pages.dev',
    publicHost: 'wisplet.app',
    documentElement: document.documentElement,
    root,
    serviceWorker: { register: async (url) => registered.push(url) },
    ...fields,
  }
  return { env, root, registered, replaced }
}

function start(env: PageEnvironment, modules: PageModules) {
  let root: ReturnType<typeof startPage> = null
  act(() => {
    root = startPage(env, modules)
  })
  if (root) roots.push(root)
  return root
}

describe('page start-up', () => {
  it.each([
    ['note-n1', 'note view n1', 'is-note'],
    ['library', 'library view', 'is-library'],
    ['settings', 'settings view', 'is-settings'],
    ['tip', 'tip view', 'is-tip'],
  ])('a desktop window labelled %j shows its view', (label, text, className) => {
    const modules = fakeModules()
    const { env, root, registered } = environment({ label })
    start(env, modules)
    expect(root.textContent).toBe(text)
    expect(document.documentElement.className).toBe(className)
    expect(modules.calls).toEqual([])
    expect(registered).toEqual([])
  })

  it('runs the sync engine in the "sync" window and renders nothing', () => {
    const modules = fakeModules()
    const { env, root } = environment({ label: 'sync' })
    expect(start(env, modules)).toBeNull()
    expect(modules.calls).toEqual(['runSyncWindow'])
    expect(root.innerHTML).toBe('')
    expect(document.documentElement.className).toBe('')
  })

  it('shows the library in a plain browser, with its own sync and the service worker', () => {
    const modules = fakeModules()
    const { env, root, registered } = environment({ isDesktop: false, label: 'web', path: '/app/' })
    start(env, modules)
    expect(root.textContent).toBe('library view')
    expect(document.documentElement.className).toBe('is-library')
    expect(modules.calls).toEqual(['startPageSync'])
    expect(registered).toEqual(['/sw.js'])
  })

  it('shows the admin page at /admin in a plain browser, without sync or service worker', async () => {
    const modules = fakeModules()
    const { env, root, registered } = environment({ isDesktop: false, label: 'web', path: '/admin' })
    start(env, modules)
    await act(async () => {})
    expect(root.textContent).toBe('admin view')
    expect(document.documentElement.className).toBe('is-admin')
    expect(modules.calls).toEqual([])
    expect(registered).toEqual([])
  })

  it('keeps the label\'s view for a desktop page at /admin', () => {
    const { env, root } = environment({ label: 'library', path: '/admin' })
    start(env, fakeModules())
    expect(root.textContent).toBe('library view')
  })

  it('sends a browser on the default host to the public host, never a desktop window', () => {
    const browser = environment({ isDesktop: false, label: 'web', hostname: 'wisplet.pages.dev', path: '/app/' })
    start(browser.env, fakeModules())
    expect(browser.replaced).toEqual(['https://wisplet.app/app/'])

    const desktop = environment({ hostname: 'wisplet.pages.dev' })
    start(desktop.env, fakeModules())
    expect(desktop.replaced).toEqual([])
  })

  it('shows the crash screen inside a note window whose view fails to render', () => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {})
    const modules = fakeModules()
    modules.NoteWindowView = () => {
      throw new Error('no such note')
    }
    const { env, root } = environment({ label: 'note-n1' })
    start(env, modules)
    quiet.mockRestore()
    expect(root.querySelector('.crash p')?.textContent).toBe(
      '화면을 그리다 문제가 생겼어요. 메모는 저장돼 있어요.',
    )
    expect(root.querySelector('.crash button')?.textContent).toBe('다시 불러오기')
    expect(root.querySelector('.crash pre')?.textContent).toBe('no such note')
    expect(document.documentElement.className).toBe('is-note')
  })
})

describe('CrashScreen', () => {
  it('renders the view unchanged while it works', () => {
    render(
      <CrashScreen>
        <span>fine</span>
      </CrashScreen>,
    )
    expect(document.body.textContent).toBe('fine')
  })

  it.each([
    ['an error object', new Error('broken view'), 'broken view'],
    ['a thrown text', 'plain text', 'plain text'],
  ])('shows %s as its message and reloads on the button', (_name, thrown, message) => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {})
    const reload = vi.fn()
    const Broken = () => {
      throw thrown
    }
    render(
      <CrashScreen reload={reload}>
        <Broken />
      </CrashScreen>,
    )
    quiet.mockRestore()
    expect(screen.getByText(message).tagName).toBe('PRE')
    fireEvent.click(screen.getByRole('button', { name: '다시 불러오기' }))
    expect(reload).toHaveBeenCalledTimes(1)
  })

  it('does not catch errors thrown in event handlers', () => {
    const Clicky = () => (
      <button
        type="button"
        onClick={() => {
          throw new Error('handler failed')
        }}
      >
        click
      </button>
    )
    render(
      <CrashScreen>
        <Clicky />
      </CrashScreen>,
    )
    const onError = (event: ErrorEvent) => event.preventDefault()
    window.addEventListener('error', onError)
    try {
      fireEvent.click(screen.getByText('click'))
    } catch {
      // happy-dom may rethrow the handler's error; either way the view must stay.
    } finally {
      window.removeEventListener('error', onError)
    }
    expect(screen.getByText('click')).toBeTruthy()
    expect(document.querySelector('.crash')).toBeNull()
  })
})
