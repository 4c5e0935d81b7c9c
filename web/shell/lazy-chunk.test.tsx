import { Suspense, type ComponentType } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { cleanup, render, screen } from '@testing-library/react'
import { CrashScreen } from './CrashScreen'
import { lazyChunk } from './lazy-chunk'

// React and the notice report what went wrong on the console.
beforeEach(() => void vi.spyOn(console, 'error').mockImplementation(() => {}))
afterEach(() => {
  cleanup()
  vi.restoreAllMocks()
})

function page(View: ComponentType) {
  return render(
    <CrashScreen reload={() => {}}>
      <Suspense fallback={<p>loading</p>}>
        <View />
      </Suspense>
      <p>the rest of the page</p>
    </CrashScreen>,
  )
}

describe('a view loaded as a chunk of its own', () => {
  it('shows a notice in its place when its chunk fails to load, the rest of the page kept', async () => {
    const failed = new TypeError('Failed to fetch dynamically imported module: /assets/RichEditor-x.js')
    const { container } = page(lazyChunk(() => Promise.reject(failed)))
    await screen.findByRole('alert')
    expect(container.textContent).toContain('불러오지 못했어요')
    expect(container.textContent).toContain('the rest of the page')
    expect(screen.getByRole('button', { name: '다시 불러오기' })).toBeTruthy()
    expect(container.querySelector('.crash')).toBeNull()
  })

  it('leaves a failure of the loaded view itself to the crash screen', async () => {
    const Broken = () => {
      throw new Error('the view broke')
    }
    const { container } = page(lazyChunk(async () => ({ default: Broken })))
    await vi.waitFor(() => expect(container.querySelector('.crash')).not.toBeNull())
    expect(container.textContent).toContain('the view broke')
    expect(container.querySelector('.chunk-failed')).toBeNull()
  })
})
