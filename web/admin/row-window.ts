// Which rows of a long table to put in the page: only those near the visible part, with the rest
// standing in as two empty blocks of the same height. Laying out ten thousand table rows takes
// seconds; the rows on screen take milliseconds.

/** The top of every row and, last, the table's height, from the height of each row. */
export function rowOffsets(heights: ArrayLike<number>): Float64Array {
  const offsets = new Float64Array(heights.length + 1)
  for (let i = 0; i < heights.length; i++) offsets[i + 1] = offsets[i] + heights[i]
  return offsets
}

// The first index i in [0, count) with `holds(i)`, or `count`; `holds` is false, then true.
function firstWhere(count: number, holds: (i: number) => boolean): number {
  let low = 0
  let high = count
  while (low < high) {
    const middle = (low + high) >> 1
    if (holds(middle)) high = middle
    else low = middle + 1
  }
  return low
}

/** The rows [start, end) that reach into the band from `top` to `bottom` (table coordinates). */
export function rowRange(offsets: Float64Array, top: number, bottom: number): { start: number; end: number } {
  const rows = offsets.length - 1
  if (rows === 0) return { start: 0, end: 0 }
  // At least one row, so a band outside the table still leaves the nearest row in the page.
  const start = Math.min(rows - 1, firstWhere(rows, (i) => offsets[i + 1] > top))
  const end = Math.max(start + 1, firstWhere(rows, (i) => offsets[i] >= bottom))
  return { start, end }
}
