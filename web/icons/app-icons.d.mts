export declare const APP_ICONS: ReadonlyArray<{ fileName: string; size: number; inset: number }>
export declare function drawAppIcon(size: number, inset: number): Uint8Array
export declare function appIconFiles(): Array<{ fileName: string; bytes: Buffer }>
