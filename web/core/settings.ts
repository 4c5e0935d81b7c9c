// The user's settings: their defaults, the size tables they pick from, and how a page loads and
// applies them. The shell stores the record; the page owns what each key means.
import { invoke, isDesktop } from '../shell/bridge'
import { setDefaultColor } from './note-colors'

export interface Settings {
  barSize: string
  panelSize: string
  defaultColor: string
  alwaysOnTop: boolean
  fontSize: number
  arrangeOrder: string
  snap: boolean
  /** Keys the stored record carries beyond these are kept and saved back. */
  [key: string]: unknown
}

export const defaultSettings: Readonly<Settings> = Object.freeze({
  barSize: 'small',
  panelSize: 'medium',
  defaultColor: 'yellow',
  alwaysOnTop: true,
  fontSize: 14,
  arrangeOrder: 'recent',
  snap: true,
})

export interface SizeEntry {
  /** Logical pixels. */
  width: number
  height: number
  name: string
}

/** The collapsed note window, in the order of the settings view's buttons. */
export const barSizes: Readonly<Record<string, SizeEntry>> = Object.freeze({
  tiny: { width: 24, height: 24, name: '아주 작은 정사각형' },
  square: { width: 80, height: 80, name: '작은 정사각형' },
  small: { width: 140, height: 18, name: '작은 막대' },
  medium: { width: 180, height: 24, name: '보통 막대' },
})

/** The expanded note window. */
export const panelSizes: Readonly<Record<string, SizeEntry>> = Object.freeze({
  small: { width: 300, height: 360, name: '작게' },
  medium: { width: 360, height: 480, name: '보통' },
  large: { width: 440, height: 600, name: '크게' },
})

export const arrangeOrderLabels: Readonly<Record<string, string>> = Object.freeze({
  recent: '최근 수정순',
  created: '만든 순서',
  title: '제목순',
  color: '색상순',
})

export const BROWSER_SETTINGS_KEY = 'wisplet.settings'

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** A stored record laid over the defaults; a stored key wins whatever its value. */
export function withDefaults(stored: unknown): Settings {
  return isRecord(stored) ? { ...defaultSettings, ...stored } : { ...defaultSettings }
}

async function readStoredSettings(): Promise<unknown> {
  if (isDesktop) return invoke('load_settings')
  const text = localStorage.getItem(BROWSER_SETTINGS_KEY)
  return text === null ? {} : JSON.parse(text)
}

/** The stored settings over the defaults, or the defaults alone when they cannot be read. */
export async function loadSettings(): Promise<Settings> {
  try {
    return withDefaults(await readStoredSettings())
  } catch {
    return { ...defaultSettings }
  }
}

/** Applies the settings that act on the whole page: the default note colour and the font size. */
export function applySettings(settings: Settings): void {
  setDefaultColor(String(settings.defaultColor))
  document.documentElement.style.setProperty('--editor-font-size', `${settings.fontSize}px`)
}
