import { describe, expect, it } from 'vitest'
import { hostRedirect, noteIdOfLabel, routePage } from './page-route'

describe('routePage', () => {
  it.each([
    ['note-abc', '/', 'note', 'is-note', 'abc', false],
    ['note-note-1', '/', 'note', 'is-note', 'note-1', false],
    ['note-', '/', 'library', 'is-library', null, false],
    ['note', '/', 'library', 'is-library', null, false],
    ['Note-abc', '/', 'library', 'is-library', null, false],
    ['library', '/', 'library', 'is-library', null, false],
    ['settings', '/', 'settings', 'is-settings', null, false],
    ['tip', '/', 'tip', 'is-tip', null, false],
    ['something-new', '/', 'library', 'is-library', null, false],
    ['library', '/admin', 'library', 'is-library', null, false],
    ['note-x', '/admin', 'note', 'is-note', 'x', false],
    ['web', '/', 'library', 'is-library', null, true],
    ['web', '/app/', 'library', 'is-library', null, true],
    ['web', '/admin', 'admin', 'is-admin', null, false],
    ['web', '/admin/users', 'admin', 'is-admin', null, false],
    ['web', '/administrator', 'admin', 'is-admin', null, false],
    ['web', '/app/admin', 'library', 'is-library', null, true],
  ])('label %j at %j', (label, path, kind, className, noteId, services) => {
    expect(routePage(label, path)).toEqual({
      kind,
      className,
      noteId,
      startsBrowserServices: services,
    })
  })

  it('gives the sync window no view at all', () => {
    expect(routePage('sync', '/')).toEqual({ kind: 'sync' })
    expect(routePage('sync', '/admin')).toEqual({ kind: 'sync' })
  })

  it('reads a note id only after the whole prefix', () => {
    expect(noteIdOfLabel('note-a')).toBe('a')
    expect(noteIdOfLabel('note-')).toBeNull()
    expect(noteIdOfLabel('notes')).toBeNull()
  })
})

describe('hostRedirect', () => {
  const at = (hostname: string) => ({ hostname, pathname: '/app/', search: '?n=1', hash: '#top' })

  it.each([
    ['the default host goes to the public one, keeping the rest', at('wisplet.pages.dev'), 'wisplet.pages.dev', 'wisplet.app', 'https://wisplet.app/app/?n=1#top'],
    ['another host stays', at('wisplet.app'), 'wisplet.pages.dev', 'wisplet.app', null],
    ['no host names in the build: nothing', at('wisplet.pages.dev'), '', '', null],
    ['no public host: nothing', at('wisplet.pages.dev'), 'wisplet.pages.dev', '', null],
    ['an empty default host never matches', at(''), '', 'wisplet.app', null],
  ])('%s', (_name, address, defaultHost, publicHost, expected) => {
    expect(hostRedirect(address, defaultHost, publicHost)).toBe(expected)
  })
})
