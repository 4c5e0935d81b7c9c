import type { Editor } from '@tiptap/core'
import { useEditorState } from '@tiptap/react'
import type { MouseEvent, ReactNode } from 'react'
import { useState } from 'react'

import { defaultPenColor, highlightPens } from './highlight-pens'

/** The formatting state the toolbar shows; the toolbar re-renders only when one of these changes. */
function toolbarState(editor: Editor) {
  const penColor = editor.isActive('highlight') ? editor.getAttributes('highlight').color : null
  return {
    bold: editor.isActive('bold'),
    italic: editor.isActive('italic'),
    underline: editor.isActive('underline'),
    strike: editor.isActive('strike'),
    penColor: typeof penColor === 'string' && penColor !== '' ? penColor : null,
    heading: editor.isActive('heading', { level: 2 }),
    bulletList: editor.isActive('bulletList'),
    taskList: editor.isActive('taskList'),
  }
}

/**
 * Runs `action` on mouse-down and keeps the mouse-down from moving the focus, so the editor keeps
 * its selection and the command applies to it.
 */
function onPress(editor: Editor, action: () => void) {
  return (event: MouseEvent) => {
    event.preventDefault()
    editor.commands.focus()
    action()
  }
}

interface ToolButtonProps {
  title: string
  className?: string
  active: boolean
  onPress: (event: MouseEvent) => void
  children: ReactNode
}

function ToolButton({ title, className, active, onPress, children }: ToolButtonProps) {
  const classes = ['tb', className, active ? 'on' : null].filter(Boolean).join(' ')
  return (
    <button type="button" className={classes} title={title} aria-pressed={active} onMouseDown={onPress}>
      {children}
    </button>
  )
}

export function EditorToolbar({ editor }: { editor: Editor }) {
  const state = useEditorState({ editor, selector: ({ editor }) => toolbarState(editor) })
  const [pensOpen, setPensOpen] = useState(false)
  const run = (command: (chain: ReturnType<Editor['chain']>) => ReturnType<Editor['chain']>) =>
    onPress(editor, () => command(editor.chain()).run())
  const pen = (action: () => void) =>
    onPress(editor, () => {
      action()
      setPensOpen(false)
    })

  return (
    <div className="toolbar-rich">
      <ToolButton title="굵게 (Ctrl+B)" className="b" active={state.bold} onPress={run((c) => c.toggleBold())}>
        B
      </ToolButton>
      <ToolButton title="기울임 (Ctrl+I)" className="i" active={state.italic} onPress={run((c) => c.toggleItalic())}>
        I
      </ToolButton>
      <ToolButton title="밑줄 (Ctrl+U)" className="u" active={state.underline} onPress={run((c) => c.toggleUnderline())}>
        U
      </ToolButton>
      <ToolButton title="취소선" className="s" active={state.strike} onPress={run((c) => c.toggleStrike())}>
        S
      </ToolButton>
      <span className="tb-sep" />
      <span className="pen-wrap">
        <ToolButton
          title="형광펜"
          active={state.penColor !== null}
          onPress={onPress(editor, () => setPensOpen((open) => !open))}
        >
          <span className="pen-icon" style={{ background: state.penColor ?? defaultPenColor }} />
        </ToolButton>
        {pensOpen && (
          <span className="pens" onMouseLeave={() => setPensOpen(false)}>
            {highlightPens.map(({ color, name }) => (
              <button
                key={color}
                type="button"
                className="pen"
                title={name}
                style={{ background: color }}
                onMouseDown={pen(() => editor.chain().setHighlight({ color }).run())}
              />
            ))}
            <button
              type="button"
              className="pen none"
              title="형광펜 지우기"
              onMouseDown={pen(() => editor.chain().unsetHighlight().run())}
            >
              ×
            </button>
          </span>
        )}
      </span>
      <span className="tb-sep" />
      <ToolButton title="제목" active={state.heading} onPress={run((c) => c.toggleHeading({ level: 2 }))}>
        제목
      </ToolButton>
      <ToolButton title="글머리 목록" active={state.bulletList} onPress={run((c) => c.toggleBulletList())}>
        •
      </ToolButton>
      <ToolButton title="체크리스트" active={state.taskList} onPress={run((c) => c.toggleTaskList())}>
        ☑
      </ToolButton>
    </div>
  )
}
