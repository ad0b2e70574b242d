// Saving a body (or any text) through the native save dialog, or as a page download outside the app.
import { saveThroughDialog } from '../../bridge/saveFile';
import { notify } from '../../components/toast';
import { detectLanguage, getContentType, type HeaderMap } from '../../workers/responseFormat';

const timeStamp = (now = new Date()) => now.toISOString().replace(/[:.]/g, '-');

const IMAGE_EXT: Record<string, string> = {
  'image/jpeg': 'jpg',
  'image/jpg': 'jpg',
  'image/svg+xml': 'svg',
  'image/png': 'png',
  'image/gif': 'gif',
  'image/webp': 'webp',
  'image/bmp': 'bmp',
};

/** The file extension of a body: from its content type, else from its language (else `fallback`). */
export function responseExtension(headers: HeaderMap, body: unknown, fallback?: string): string {
  const ct = getContentType(headers).split(';')[0].trim();
  if (ct.startsWith('image/')) return IMAGE_EXT[ct] ?? 'img';
  if (ct === 'application/pdf') return 'pdf';
  if (ct.includes('json')) return 'json';
  if (ct.includes('xml')) return 'xml';
  if (ct.includes('html')) return 'html';
  if (ct.startsWith('text/')) return 'txt';
  if (fallback) return fallback;
  const lang = detectLanguage(ct, body);
  return lang === 'text' ? 'txt' : lang;
}

export function responseFileName(ext: string, now = new Date()): string {
  return `response-${timeStamp(now)}.${ext}`;
}

export async function saveResponse(o: { content: string; headers: HeaderMap; body: unknown; suggestedName?: string; isBase64?: boolean }): Promise<void> {
  const ext = responseExtension(o.headers, o.body);
  const name = o.suggestedName ?? responseFileName(ext);
  try {
    const r = await saveThroughDialog({
      content: o.content,
      defaultPath: name,
      filters: [{ name: ext.toUpperCase(), extensions: [ext] }],
      isBase64: o.isBase64,
      mimeType: getContentType(o.headers) || 'text/plain;charset=utf-8',
    });
    if (r.success && r.filePath) notify.success(`Response saved to ${r.filePath}`);
    else if (r.error) notify.error(`Failed to save: ${r.error}`);
    else notify.info('Save canceled');
  } catch {
    notify.error('Failed to save response');
  }
}

export async function downloadBase64File(o: { base64: string; contentType: string; suggestedName?: string }): Promise<void> {
  const headers = { 'content-type': o.contentType };
  const ext = responseExtension(headers, { type: 'base64', data: '' }, 'bin');
  const name = o.suggestedName ?? responseFileName(ext);
  try {
    const r = await saveThroughDialog({
      content: o.base64,
      defaultPath: name,
      filters: [{ name: ext.toUpperCase(), extensions: [ext] }],
      isBase64: true,
      mimeType: o.contentType,
    });
    if (r.success && r.filePath) notify.success(`File saved to ${r.filePath}`, 3000);
    else if (r.error) notify.error(`Failed to save: ${r.error}`, 5000);
    else notify.info('Save canceled');
  } catch {
    notify.error('Failed to save file', 5000);
  }
}

export { timeStamp };
