// The sync of the page: service client, engine, sign-in, the bridge between windows, account view.
export { serviceClient, AUTH_STORAGE_KEY } from './service-client'
