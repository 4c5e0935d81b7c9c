import { Suspense, type ComponentType } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { cleanup, fireEvent, render, screen } from '@testing-library/react'
import { CrashScreen } from './CrashScreen'
import { lazyChunk } from './lazy-chunk'

// React reports every error a boundary catches on the console.
beforeEach(() => void vi.spyOn(console, 'error').mockImplementation(() => {}))
afterEach(() => {
  cleanup()
  vi.restoreAllMocks()
})

function page(View: ReturnType<typeof lazyChunk<object>>) {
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
  it('shows a notice in its place when its chunk fails to load, and loads it again on "다시 시도"', async () => {
    const load = vi
      .fn<() => Promise<{ default: ComponentType }>>()
      .mockRejectedValueOnce(new TypeError('Failed to fetch dynamically imported module: /assets/RichEditor-x.js'))
      .mockResolvedValueOnce({ default: () => <p>the editor</p> })
    const { container } = page(lazyChunk(load))
    await screen.findByRole('alert')
    expect(container.textContent).toContain('불러오지 못했어요')
    expect(container.textContent).toContain('the rest of the page')
    expect(container.querySelector('.crash')).toBeNull()

    fireEvent.click(screen.getByRole('button', { name: '다시 시도' }))
    await screen.findByText('the editor')
    expect(load).toHaveBeenCalledTimes(2)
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
