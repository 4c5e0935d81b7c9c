import { defineConfig, type Plugin } from 'vite'
import react from '@vitejs/plugin-react'
import { fileURLToPath } from 'node:url'
import { appIconFiles } from './web/icons/app-icons.mjs'
import { builtFileList } from './web/offline/built-file-list.mjs'

// The application icons are drawn by a script rather than kept as images, so the build writes them
// into the output root next to the files of web/public.
function appIcons(): Plugin {
  return {
    name: 'wisplet-app-icons',
    configureServer(server) {
      const files = new Map(appIconFiles().map((file) => [`/${file.fileName}`, file.bytes]))
      server.middlewares.use((request, response, next) => {
        const bytes = files.get(request.url ?? '')
        if (!bytes) return next()
        response.setHeader('Content-Type', 'image/png')
        response.end(bytes)
      })
    },
    generateBundle() {
      for (const { fileName, bytes } of appIconFiles()) {
        this.emitFile({ type: 'asset', fileName, source: bytes })
      }
    },
  }
}

// The web app lives in web/ and is built into dist/ at the repository root, which the native build
// embeds and the hosted web app serves as it is; web/public/ is copied into the root unchanged.
export default defineConfig({
  root: fileURLToPath(new URL('./web', import.meta.url)),
  base: '/',
  plugins: [react(), appIcons(), builtFileList()],
  build: {
    outDir: fileURLToPath(new URL('./dist', import.meta.url)),
    emptyOutDir: true,
    // The page document carries exactly one module script, the main bundle; the chunks it imports
    // come from the embedded table at once, so preload links would only add elements to it.
    modulePreload: false,
    rolldownOptions: {
      // Korean text written as escapes keeps every script pure ASCII, which the web engine holds
      // as one byte per character instead of two, in every page that loads it.
      output: { charset: 'ascii' },
    },
  },
})
