import { TaskItem, TaskList } from '@tiptap/extension-list'

export { TaskList }

/**
 * Task items hold a paragraph and then any blocks, so task lists nest. The checked state is not
 * carried over when Enter splits an item: the new item starts open.
 */
export const NoteTaskItem = TaskItem.configure({
  nested: true,
  a11y: {
    checkboxLabel: (node, checked) =>
      `${checked ? '완료한 할 일' : '할 일'}: ${node.textContent || '빈 항목'}`,
  },
})
