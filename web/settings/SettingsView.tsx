import { useEffect, useState } from 'react'

import { arrangeOrderLabels, barSizes, errorText, noteColors, panelSizes, useSettingsModel, type Settings } from '../core'
import { arrangeNotes, discard } from '../note/commands'
import { autostart } from '../shell/bridge'
import { pageModules } from '../shell/page-modules'

type Option = readonly [value: string | number, label: string]

const barOptions: Option[] = Object.entries(barSizes).map(([key, size]) => [key, size.name])
const panelOptions: Option[] = Object.entries(panelSizes).map(([key, size]) => [key, size.name])
const fontOptions: Option[] = [12, 13, 14, 16, 18].map((size) => [size, String(size)])
const orderOptions: Option[] = Object.entries(arrangeOrderLabels)

/** A row of buttons, one per option; the current value's button is "on" by strict equality. */
function Segmented({ options, current, onPick }: { options: Option[]; current: unknown; onPick: (value: string | number) => void }) {
  return (
    <div className="seg">
      {options.map(([value, label]) => (
        <button key={value} type="button" className={value === current ? 'on' : undefined} aria-pressed={value === current} onClick={() => onPick(value)}>
          {label}
        </button>
      ))}
    </div>
  )
}

/** Start at login as the facility last reported it, and the text of the last failed call. */
function useLoginStart() {
  const [loginStart, setLoginStart] = useState<boolean | null>(null)
  const [loginError, setLoginError] = useState<string | null>(null)

  useEffect(() => {
    let live = true
    autostart.isEnabled().then(
      (enabled) => live && setLoginStart(enabled === true),
      (failure: unknown) => live && setLoginError(errorText(failure)),
    )
    return () => {
      live = false
    }
  }, [])

  const change = async (wanted: boolean) => {
    try {
      await (wanted ? autostart.enable() : autostart.disable())
      const enabled = await autostart.isEnabled()
      setLoginStart(enabled === true)
      setLoginError(null)
    } catch (failure) {
      setLoginError(errorText(failure))
    }
  }
  return { loginStart, loginError, change }
}

/** Every user setting, start at login, the account, and arranging the bars at once. */
export function SettingsView() {
  const model = useSettingsModel()
  const settings = model.settings
  const { loginStart, loginError, change } = useLoginStart()
  if (settings === null) return null

  // The shell takes the record it is sent; a failed save shows in no view, as the bars keep theirs.
  const save = (patch: Partial<Settings>) => discard(model.save(patch))
  const { AccountView } = pageModules

  return (
    <div className="settings">
      <h1>설정</h1>
      <section>
        <h2>계정 · 동기화</h2>
        <AccountView />
      </section>
      <section>
        <h2>일반</h2>
        <label className="row">
          <span>
            로그인 시 자동 실행
            {loginError !== null && <small className="err">{loginError}</small>}
          </span>
          <input
            type="checkbox"
            checked={loginStart === true}
            disabled={loginStart === null}
            onChange={(event) => void change(event.target.checked)}
          />
        </label>
        <label className="row">
          <span>
            메모를 항상 다른 창 위에 표시 (기본값)
            <small className="block">메모마다 우클릭 메뉴에서 따로 바꿀 수 있어요.</small>
          </span>
          <input
            type="checkbox"
            checked={settings.alwaysOnTop !== false}
            onChange={(event) => save({ alwaysOnTop: event.target.checked })}
          />
        </label>
      </section>
      <section>
        <h2>메모 모양</h2>
        <div className="field">
          <span>접었을 때</span>
          <Segmented options={barOptions} current={settings.barSize} onPick={(value) => save({ barSize: String(value) })} />
        </div>
        <div className="field">
          <span>펼쳤을 때</span>
          <Segmented options={panelOptions} current={settings.panelSize} onPick={(value) => save({ panelSize: String(value) })} />
        </div>
        <div className="field">
          <span>글자 크기</span>
          <Segmented options={fontOptions} current={settings.fontSize} onPick={(value) => save({ fontSize: Number(value) })} />
        </div>
        <div className="field">
          <span>기본 색상</span>
          <div className="color-picker">
            {noteColors.map((color) => (
              <button
                key={color.id}
                type="button"
                className={color.id === settings.defaultColor ? 'swatch big on' : 'swatch big'}
                style={{ background: color.bar }}
                title={color.name}
                aria-label={color.name}
                aria-pressed={color.id === settings.defaultColor}
                onClick={() => save({ defaultColor: color.id })}
              />
            ))}
          </div>
          <small>색을 따로 고르지 않은 메모에 적용돼요.</small>
        </div>
      </section>
      <section>
        <h2>정렬</h2>
        <div className="field">
          <span>정렬 순서</span>
          <Segmented options={orderOptions} current={settings.arrangeOrder} onPick={(value) => save({ arrangeOrder: String(value) })} />
          <small>고정한 메모가 항상 먼저 와요.</small>
        </div>
        <label className="row">
          <span>드래그하면 근처 메모에 자석처럼 붙이기</span>
          <input type="checkbox" checked={settings.snap !== false} onChange={(event) => save({ snap: event.target.checked })} />
        </label>
        <div className="buttons">
          <button type="button" onClick={() => discard(arrangeNotes('right'))}>
            지금 화면 오른쪽에 정렬
          </button>
          <button type="button" onClick={() => discard(arrangeNotes('left'))}>
            지금 화면 왼쪽에 정렬
          </button>
        </div>
      </section>
    </div>
  )
}
