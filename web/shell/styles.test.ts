import { readFileSync } from 'node:fs'
import { join } from 'node:path'

import postcss, { type AtRule, type ChildNode, type Container, type Rule } from 'postcss'
import { describe, expect, it, test } from 'vitest'

// The sheet is checked as parsed CSS: the class contract with the views, the two colour schemes and
// the media conditions. Computed looks in a real browser are covered by the browser test.

// Read from disk: the test runner hands style sheet imports to tests as empty modules. The page's
// sheet comes first and the views' sheet after it, as a page loads them, so the two are checked as
// the one cascade they make.
const readSheet = (name: string) => readFileSync(join(import.meta.dirname, name), 'utf8')
const pageSheet = postcss.parse(readSheet('styles.css'))
const viewSheet = postcss.parse(readSheet('view-styles.css'))
const sheet = postcss.parse(`${readSheet('styles.css')}\n${readSheet('view-styles.css')}`)

const DARK = '(prefers-color-scheme: dark)'
const NARROW = '(max-width: 720px)'
const COARSE = '(pointer: coarse)'

function mediaBlocks(params: string): AtRule[] {
  return sheet.nodes.filter((node): node is AtRule => node.type === 'atrule' && node.name === 'media' && node.params === params)
}

function rulesOf(container: Container<ChildNode>): Rule[] {
  return (container.nodes ?? []).filter((node): node is Rule => node.type === 'rule')
}

const topLevelRules = rulesOf(sheet)
const allRules: Rule[] = []
sheet.walkRules((rule) => {
  if (rule.parent?.type !== 'atrule' || (rule.parent as AtRule).name === 'media') allRules.push(rule)
})

/** The declarations of every rule in `rules` whose selector list names `selector`, later ones winning. */
function declared(rules: Rule[], selector: string): Record<string, string> {
  const found: Record<string, string> = {}
  for (const rule of rules) {
    if (!rule.selectors.includes(selector)) continue
    rule.walkDecls((decl) => {
      found[decl.prop] = decl.value
    })
  }
  return found
}

const mediaRules = (params: string) => mediaBlocks(params).flatMap(rulesOf)

const DESIGN_PROPERTIES: [string, string, string][] = [
  ['--bg', '#ffffff', '#1c1f26'],
  ['--bg-soft', '#f5f6f8', '#22262e'],
  ['--bg-hover', '#eef0f4', '#2a2f39'],
  ['--border', '#e3e5ea', '#333844'],
  ['--text', '#1d2129', '#e6e8ec'],
  ['--text-soft', '#6b7280', '#9aa1ad'],
  ['--accent', '#3b6fe0', '#7aa2ff'],
  ['--accent-soft', '#e6eeff', '#26324d'],
  ['--danger', '#d14343', '#f07070'],
  ['--bar-bg', '#262b36', '#3a4150'],
  ['--bar-text', '#f3f4f6', '#f3f4f6'],
]
const RUNTIME_PROPERTIES = ['--note-bar', '--note-text', '--note-tint', '--editor-font-size', '--card']

describe('design properties', () => {
  const light = declared(topLevelRules, ':root')
  const dark = declared(mediaRules(DARK), ':root')

  test.each(DESIGN_PROPERTIES)('%s is %s in the light scheme and %s in the dark one', (property, lightValue, darkValue) => {
    expect(light[property]).toBe(lightValue)
    expect(dark[property]).toBe(darkValue)
  })

  it('switches every design property, and only those, with the scheme', () => {
    const darkProperties = Object.keys(dark).filter((prop) => prop.startsWith('--'))
    expect(darkProperties.sort()).toEqual(DESIGN_PROPERTIES.map(([property]) => property).sort())
  })

  it('reads no custom property that nobody sets', () => {
    const known = new Set([...DESIGN_PROPERTIES.map(([property]) => property), ...RUNTIME_PROPERTIES])
    const unknown: string[] = []
    sheet.walkDecls((decl) => {
      for (const [, name] of decl.value.matchAll(/var\(\s*(--[\w-]+)/g)) if (!known.has(name)) unknown.push(`${decl.prop}: ${decl.value}`)
    })
    expect(unknown).toEqual([])
  })

  it('reads every run-time property with a fallback, since views set them only on some elements', () => {
    const bare: string[] = []
    sheet.walkDecls((decl) => {
      for (const [use] of decl.value.matchAll(/var\(\s*--(note-bar|note-text|note-tint|editor-font-size|card)\s*\)/g)) {
        bare.push(`${(decl.parent as Rule).selector} { ${decl.prop}: ${use} }`)
      }
    })
    expect(bare).toEqual([])
  })

  test.each([
    ['.bar', 'background', 'var(--note-bar, var(--bar-bg))'],
    ['.bar', 'color', 'var(--note-text, var(--bar-text))'],
    ['.panel-head', 'background', 'var(--note-bar, var(--bar-bg))'],
    ['.panel-head', 'color', 'var(--note-text, var(--bar-text))'],
    ['.panel', 'background', 'var(--note-tint, var(--bg))'],
    ['.panel', 'border', '1px solid var(--note-bar, var(--border))'],
    ['.rich-body .ProseMirror', 'font-size', 'var(--editor-font-size, 14px)'],
  ])('%s reads %s as %s', (selector, property, value) => {
    expect(declared(topLevelRules, selector)[property]).toBe(value)
  })

  it('names the Windows faces first and installed Linux faces before the generic family', () => {
    const families = light['font-family'].split(',').map((family) => family.trim().replace(/'/g, ''))
    expect(families.slice(0, 2)).toEqual(['Segoe UI', 'Malgun Gothic'])
    expect(families).toContain('Noto Sans CJK KR')
    expect(families).toContain('system-ui')
    expect(families.at(-1)).toBe('sans-serif')
    expect(light['font-size']).toBe('14px')
    expect(light.color).toBe('var(--text)')
  })

  it('goes on, where the system has no Windows face, with the very same faces after them', () => {
    const families = (value: string) => value.split(',').map((family) => family.trim().replace(/'/g, ''))
    const without = declared(allRules, ':root.without-windows-faces')['font-family']
    expect(families(without)).toEqual(families(light['font-family']).slice(2))
  })
})

describe('dark scheme', () => {
  const dark = mediaRules(DARK)

  it('drops the note tint from the panel body but keeps the coloured header', () => {
    expect(declared(dark, '.panel').background).toBe('var(--bg)')
    expect(declared(dark, '.panel-head')).toEqual({})
  })

  it('mixes 18 % of a card colour into the background instead of 38 %', () => {
    expect(declared(topLevelRules, '.card').background).toMatch(/var\(--card\b.*\) 38%, var\(--bg\)/)
    expect(declared(dark, '.card').background).toMatch(/var\(--card\b.*\) 18%, var\(--bg\)/)
  })
})

// Every class the views set, by view; each needs a rule. (bar-small, tip-icon and sync-text have no
// look of their own and are not listed.)
const CLASSES_BY_VIEW: Record<string, string[]> = {
  bar: ['bar', 'bar-label', 'bar-tag', 'bar-tiny', 'bar-square', 'bar-medium', 'bar-initial', 'bar-square-text'],
  panel: ['panel', 'panel-head', 'panel-title', 'icon', 'on', 'more-backdrop', 'more-pop', 'more-actions', 'resize-grip'],
  tip: ['tip', 'tip-text', 'tip-ok'],
  editor: ['rich', 'rich-body', 'is-editor-empty', 'toolbar-rich', 'tb', 'b', 'i', 'u', 's', 'tb-sep', 'pen-wrap', 'pen-icon', 'pens', 'pen', 'none'],
  tags: ['tag-input', 'chip', 'count', 'x', 'tag-filter'],
  library: [
    'library', 'has-selection', 'drawer-open', 'sidebar', 'brand', 'nav', 'side-label', 'side-hint', 'side-bottom',
    'sync-line', 'sync-dot', 'idle', 'syncing', 'offline', 'out', 'error', 'sync-badge', 'drawer-backdrop', 'list-col',
    'list-head', 'list-title', 'search-row', 'search', 'list-scroll', 'icon-btn', 'menu-btn', 'new-btn', 'fab',
    'note-list', 'nl-item', 'sel', 'nl-title', 'dot', 'pin-label', 'nl-preview', 'nl-meta', 'time', 'mini-tag', 'tasks',
    'done', 'hidden-mark', 'cards', 'card', 'card-title', 'card-body', 'spaced', 'swipe-wrap', 'to-left', 'to-right', 'swipe-bg',
    'left', 'right', 'editor-col', 'editor-head', 'spacer', 'editor', 'menu-backdrop', 'more-menu', 'danger',
    'more-label', 'empty', 'welcome', 'welcome-note', 'link', 'spinner', 'empty-trash', 'modal-backdrop', 'modal',
    'modal-head', 'toast',
  ],
  settings: ['settings', 'row', 'field', 'err', 'block', 'seg', 'color-picker', 'swatch', 'big', 'buttons'],
  account: ['account', 'google', 'g', 'or', 'account-user', 'sync-state', 'muted', 'policy', 'msg', 'primary'],
  shared: ['text-btn', 'crash'],
  pages: ['is-note', 'is-tip', 'is-library'],
}

describe('class vocabulary', () => {
  const classesWithRules = new Set<string>()
  for (const rule of allRules) for (const [, name] of rule.selector.matchAll(/\.([A-Za-z_][\w-]*)/g)) classesWithRules.add(name)

  test.each(Object.entries(CLASSES_BY_VIEW))('every %s class has a rule', (_view, classes) => {
    expect(classes.filter((name) => !classesWithRules.has(name))).toEqual([])
  })

  // Looks that change with where a class sits are the easiest to lose.
  test.each([
    ['.bar-medium .bar-label', 'font-size', '12.5px'],
    ['.bar-square', 'padding', '6px 7px'],
    ['.more-pop .swatch', 'width', '18px'],
    ['.more-pop .color-picker', 'gap', '6px'],
    ['.panel .tag-input', 'padding-right', '18px'],
    ['.sidebar .tag-filter', 'padding', '0 6px'],
    ['.list-col .search-row', 'padding', '6px 12px 8px'],
    ['.library.has-selection', 'grid-template-columns', '210px minmax(260px, 1fr) max(360px, 46%)'],
    ['.library.has-selection .list-col', 'border-right', '1px solid var(--border)'],
    ['.card .nl-meta', 'margin-top', 'auto'],
    ['.nl-meta .time', 'margin-left', 'auto'],
    ['.account .link', 'font-size', '12px'],
    ['.settings .row input[type=\'checkbox\']', 'accent-color', 'var(--accent)'],
  ])('%s sets %s to %s', (selector, property, value) => {
    expect(declared(topLevelRules, selector)[property]).toBe(value)
  })

  it('keeps the toast dark in both schemes', () => {
    expect(declared(topLevelRules, '.toast')).toMatchObject({ background: '#262b36', color: '#f3f4f6' })
    for (const params of [DARK, NARROW, COARSE]) expect(declared(mediaRules(params), '.toast')).not.toHaveProperty('background')
  })

  it('keeps note and tip pages transparent and unscrollable', () => {
    for (const selector of ['html.is-note', 'html.is-note body', 'html.is-tip', 'html.is-tip body']) {
      expect(declared(topLevelRules, selector)).toMatchObject({ background: 'transparent', overflow: 'hidden', 'user-select': 'none' })
    }
  })
})

// A note window shows its bar with the page's sheet alone until the views' code loads: the bar
// looks the same before and after, whatever the scheme or pointer.
describe('the sheet a bar page loads', () => {
  const selectorsOf = (root: postcss.Root) => {
    const selectors: string[] = []
    root.walkRules((rule) => void selectors.push(...rule.selectors))
    return selectors
  }
  const barClass = /\.bar(-[\w-]+)?\b/

  it('holds a rule for every class of the bar', () => {
    const present = new Set(selectorsOf(pageSheet).flatMap((selector) => [...selector.matchAll(/\.([\w-]+)/g)].map(([, name]) => name)))
    expect(CLASSES_BY_VIEW.bar.filter((name) => !present.has(name))).toEqual([])
  })

  it('leaves nothing in the views\' sheet that reaches the bar or the page', () => {
    const reaching = selectorsOf(viewSheet).filter(
      (selector) => barClass.test(selector) || /^(:root|html|body|#root|\*)/.test(selector),
    )
    expect(reaching).toEqual([])
  })
})

describe('narrow library', () => {
  const narrow = mediaRules(NARROW)

  it('is one media block at 720 px', () => {
    expect(mediaBlocks(NARROW)).toHaveLength(1)
  })

  test.each([
    ['.library', 'grid-template-columns', 'minmax(0, 1fr)'],
    ['.library.has-selection', 'grid-template-columns', 'minmax(0, 1fr)'],
    ['.library.has-selection .list-col', 'display', 'none'],
    ['.library .sidebar', 'position', 'absolute'],
    ['.library .sidebar', 'width', 'min(280px, 82vw)'],
    ['.library .sidebar', 'z-index', '40'],
    ['.library .sidebar', 'transition', 'transform 0.22s'],
    ['.library.drawer-open .sidebar', 'transform', 'none'],
    ['.library.drawer-open .drawer-backdrop', 'display', 'block'],
    ['.library.drawer-open .drawer-backdrop', 'z-index', '39'],
    ['.library .menu-btn', 'display', 'inline-flex'],
    ['.library .new-btn', 'display', 'none'],
    ['.library .fab', 'display', 'flex'],
    ['.library .fab', 'width', '56px'],
    ['.library .cards', 'grid-template-columns', 'repeat(2, minmax(0, 1fr))'],
    ['.editor-col .editor .rich-body', 'order', '1'],
    ['.editor-col .editor .tag-input', 'order', '2'],
    ['.editor-col .editor .toolbar-rich', 'order', '3'],
    ['.editor-col .pens', 'bottom', '100%'],
  ])('%s sets %s to %s', (selector, property, value) => {
    expect(declared(narrow, selector)[property]).toBe(value)
  })

  it('hides the drawer pieces in the wide layout', () => {
    for (const selector of ['.menu-btn', '.fab', '.drawer-backdrop']) expect(declared(topLevelRules, selector).display).toBe('none')
  })

  it('leaves every other page alone, since note panels and the settings window are narrow too', () => {
    const unscoped = narrow.flatMap((rule) => rule.selectors).filter((selector) => !/^\.(library|editor-col|is-library)\b/.test(selector))
    expect(unscoped).toEqual([])
  })
})

describe('touch targets', () => {
  const coarse = mediaRules(COARSE)
  const px = (value: string | undefined) => Number.parseFloat(value ?? '0')

  test.each([
    ['.tb', ['min-width', 'height'], 40],
    ['.pen', ['width', 'height'], 34],
    ['.swatch', ['width', 'height'], 28],
    ['.icon-btn', ['min-width', 'height'], 40],
  ])('%s grows to at least %s', (selector, properties, size) => {
    const rules = declared(coarse, selector)
    for (const property of properties) expect(px(rules[property])).toBeGreaterThanOrEqual(size)
  })

  it('grows every swatch, including those whose own rule is more specific than .swatch', () => {
    const sized = topLevelRules
      .flatMap((rule) => rule.selectors.filter((selector) => /\.swatch\b/.test(selector) && declared([rule], selector).width))
      .filter((selector) => !/:|\.on\b/.test(selector))
    for (const selector of sized) expect(px(declared(coarse, selector).width), selector).toBeGreaterThanOrEqual(28)
  })

  test.each([
    ['.nav', 'padding', '11px 12px'],
    ['.chip', 'line-height', '28px'],
    ['.text-btn', 'padding', '8px 12px'],
    ['.search', 'font-size', '16px'],
    ['.tag-input input', 'font-size', '16px'],
    ['.more-menu [role=\'menuitem\']', 'padding', '12px 10px'],
    ['.nl-item', 'padding', '12px'],
  ])('%s sets %s to %s', (selector, property, value) => {
    expect(declared(coarse, selector)[property]).toBe(value)
  })
})

describe('cascade order', () => {
  it('puts every media override after the rule it overrides', () => {
    const position = (node: ChildNode) => sheet.index(node.parent?.type === 'root' ? node : (node.parent as ChildNode))
    const late: string[] = []
    for (const params of [DARK, NARROW, COARSE]) {
      for (const override of mediaRules(params)) {
        for (const selector of override.selectors) {
          const base = topLevelRules.filter((rule) => rule.selectors.includes(selector))
          if (base.some((rule) => position(rule) > position(override))) late.push(`${params} ${selector}`)
        }
      }
    }
    expect(late).toEqual([])
  })
})

describe('card shadow', () => {
  interface Shadow {
    x: number
    y: number
    blur: number
    spread: number
    alpha: number
  }
  const parseShadows = (value: string): Shadow[] =>
    value.split(',').map((part) => {
      const words = part.trim().split(/\s+/)
      const [x = 0, y = 0, blur = 0, spread = 0] = words.filter((w) => /^-?[\d.]+(px)?$/.test(w)).map(parseFloat)
      const colour = words.find((w) => w.startsWith('#'))!
      return { x, y, blur, spread, alpha: parseInt(colour.slice(7, 9), 16) / 255 }
    })

  // Abramowitz and Stegun 7.1.26, within 1.5e-7.
  const erfc = (z: number): number => {
    const t = 1 / (1 + 0.3275911 * Math.abs(z))
    const poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))))
    const value = poly * Math.exp(-z * z)
    return z >= 0 ? value : 2 - value
  }

  type Side = 'left' | 'top' | 'bottom'
  /** How far the shadow's own edge lies outside the card's edge on one side. */
  const edgeOut = (shadow: Shadow, side: Side) =>
    shadow.spread + (side === 'bottom' ? shadow.y : side === 'top' ? -shadow.y : -shadow.x)

  /** The shadow's alpha at the centre of the `k`-th pixel outside one side of a large card. */
  function alphaOutside(shadows: Shadow[], side: Side, k: number): number {
    let through = 1
    for (const shadow of shadows) {
      const distance = k - 0.5 - edgeOut(shadow, side)
      // A blur radius B is a Gaussian of standard deviation B / 2; no blur is a sharp edge.
      const cover = shadow.blur === 0 ? (distance < 0 ? 1 : 0) : 0.5 * erfc(distance / ((shadow.blur / 2) * Math.SQRT2))
      through *= 1 - shadow.alpha * cover
    }
    return 1 - through
  }

  it('paints no blur at rest and gives the pixels of the soft 0 1px 2px #00000014 to within one level', () => {
    const resting = parseShadows(declared(topLevelRules, '.card')['box-shadow'])
    expect(resting.every((shadow) => shadow.blur === 0)).toBe(true)
    const soft = parseShadows('0 1px 2px #00000014')
    for (const side of ['left', 'top', 'bottom'] as const) {
      for (let k = 1; k <= 4; k++) {
        const want = alphaOutside(soft, side, k) * 255
        const got = alphaOutside(resting, side, k) * 255
        expect(Math.abs(got - want), `${side}, pixel ${k}: ${got.toFixed(2)} against ${want.toFixed(2)}`).toBeLessThanOrEqual(1)
      }
    }
  })
})
