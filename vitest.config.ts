import { defineConfig } from 'vitest/config'
import react from '@vitejs/plugin-react'

export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'happy-dom',
    include: ['web/**/*.test.{ts,tsx}', 'site-host/**/*.test.mjs'],
    exclude: ['**/node_modules/**', 'tests/e2e/**'],
  },
})
