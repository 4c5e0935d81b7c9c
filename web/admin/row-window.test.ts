import { describe, expect, it } from 'vitest'
import { rowOffsets, rowRange } from './row-window'

describe('row window', () => {
  // Rows of 10 px, one of 30 px at index 2: tops 0, 10, 20, 50, 60; height 70.
  const offsets = rowOffsets([10, 10, 30, 10, 10])

  it('adds up the tops of the rows', () => {
    expect([...offsets]).toEqual([0, 10, 20, 50, 60, 70])
  })

  it.each([
    ['the top rows', 0, 15, { start: 0, end: 2 }],
    ['a band inside the tall row', 25, 45, { start: 2, end: 3 }],
    ['a band starting on a row boundary', 10, 20, { start: 1, end: 2 }],
    ['the bottom rows', 55, 70, { start: 3, end: 5 }],
    ['a band beyond the end', 500, 900, { start: 4, end: 5 }],
    ['a band above the table', -900, -10, { start: 0, end: 1 }],
    ['the whole table and more', -100, 1000, { start: 0, end: 5 }],
  ])('%s', (_case, top, bottom, range) => {
    expect(rowRange(offsets, top, bottom)).toEqual(range)
  })

  it('gives nothing for no rows', () => {
    expect(rowRange(rowOffsets([]), 0, 500)).toEqual({ start: 0, end: 0 })
  })
})
