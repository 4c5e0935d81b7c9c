import { OrderedList } from '@tiptap/extension-list'

/**
 * Ordered lists with `start` and `type`. A `start` that is not an integer (as pasted HTML may
 * carry) counts from 1, as browsers show it, instead of becoming a start of NaN.
 */
export const NoteOrderedList = OrderedList.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      start: {
        default: 1,
        parseHTML: (element: HTMLElement) => {
          const start = parseInt(element.getAttribute('start') ?? '', 10)
          return Number.isNaN(start) ? 1 : start
        },
      },
    }
  },
})
