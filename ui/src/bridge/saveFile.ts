// Saving a text or bytes through the native save dialog, or as a page download outside the app.
import { insideApplication } from './ipc';
import { desktopAPI } from './desktopApi';

export interface SaveFileRequest {
  content: string;
  defaultPath: string;
  filters?: { name: string; extensions: string[] }[];
  isBase64?: boolean;
  mimeType?: string;
}

/** `canceled` is derived here: the native answer for a dismissed dialog is {success false, filePath null}. */
export interface SaveFileResult {
  success: boolean;
  filePath: string | null;
  error?: string;
  canceled?: boolean;
}

/**
 * Offers the content as a page download. Inside the application the native side asks where with
 * its save dialog and writes the file private to the user (for files that carry secrets); the page
 * is not told how the dialog ended.
 */
export function offerDownload(req: SaveFileRequest): void {
  const data = req.isBase64 ? Uint8Array.from(atob(req.content), (c) => c.charCodeAt(0)) : req.content;
  const blob = new Blob([data], { type: req.mimeType ?? 'application/octet-stream' });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = req.defaultPath;
  document.body.appendChild(a);
  a.click();
  a.remove();
  // The transfer starts only once the user chose a place; keep the data until then.
  setTimeout(() => URL.revokeObjectURL(url), 120_000);
}

function downloadInPage(req: SaveFileRequest): SaveFileResult {
  offerDownload(req);
  return { success: true, filePath: req.defaultPath };
}

export async function saveThroughDialog(req: SaveFileRequest): Promise<SaveFileResult> {
  if (!insideApplication()) return downloadInPage(req);
  const api = desktopAPI as unknown as { saveFile(o: unknown): Promise<SaveFileResult> };
  const r = await api.saveFile({
    content: req.content,
    defaultPath: req.defaultPath,
    filters: req.filters,
    isBase64: req.isBase64 === true,
  });
  if (r?.success === true) return { success: true, filePath: r.filePath ?? null };
  if (r?.error) return { success: false, filePath: r.filePath ?? null, error: r.error };
  return { success: false, filePath: null, canceled: true };
}
