import { defineConfig } from 'vitest/config'
import react from '@vitejs/plugin-react'

export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'happy-dom',
    include: ['web/**/*.test.{ts,tsx}', 'site-host/**/*.test.mjs'],
    exclude: ['**/node_modules/**', 'tests/e2e/**'],
    setupFiles: ['web/shell/testing/unit-setup.ts'],
    // A bound for a test that hangs, not a pace: loaded machines run these many times slower.
    testTimeout: 60_000,
  },
})
