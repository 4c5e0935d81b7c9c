// Set-up of every web unit test. The DOM library's waits poll for their condition; their bound only
// decides how long a test that fails anyway takes to say so, so it is far above what a busy machine
// needs, rather than a second that a loaded run can miss.
import { configure } from '@testing-library/react'

configure({ asyncUtilTimeout: 20_000 })
