// A page for the browser tests: the real notes and settings models on this origin's storage, and
// the crash screen with the real style sheet, driven from the test through window.harness.
import { createRoot } from 'react-dom/client'
import { NotesModel } from '../../../core/NotesModel'
import { SettingsModel } from '../../../core/SettingsModel'
import { CrashScreen } from '../../CrashScreen'
import '../../styles.css'
import '../../view-styles.css'

const notes = new NotesModel()
notes.start()
const settings = new SettingsModel()
settings.start()

function Broken({ message }: { message: string }): never {
  throw new Error(message)
}

function showCrash(message: string): void {
  const quiet = console.error
  console.error = () => {}
  createRoot(document.getElementById('root')!).render(
    <CrashScreen>
      <Broken message={message} />
    </CrashScreen>,
  )
  setTimeout(() => (console.error = quiet), 100)
}

// Reached from the tests as window.harness; not declared globally, as other harness pages use
// the same name for their own object.
;(window as unknown as { harness: unknown }).harness = { notes, settings, showCrash }
