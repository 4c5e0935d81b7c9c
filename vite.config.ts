import { defineConfig } from 'vite'
import react from '@vitejs/plugin-react'
import { fileURLToPath } from 'node:url'

// The web app lives in web/ and is built into dist/ at the repository root, which the native build
// embeds and the hosted web app serves as it is.
export default defineConfig({
  root: fileURLToPath(new URL('./web', import.meta.url)),
  base: '/',
  plugins: [react()],
  build: {
    outDir: fileURLToPath(new URL('./dist', import.meta.url)),
    emptyOutDir: true,
    // The page document carries exactly one module script, the main bundle; the chunks it imports
    // come from the embedded table at once, so preload links would only add elements to it.
    modulePreload: false,
  },
})
