import type { Plugin } from 'vite'

export declare function withBuiltFileList(source: string, files: readonly string[]): string
export declare function builtFileList(): Plugin
