// How bodies are written into console entries.

export const BODY_TEXT_LIMIT = 2000;
export const TRACE_BODY_LIMIT = 10 * 1024;

export function consoleBodyText(body: unknown): string {
  if (body === null || body === undefined) return '<empty>';
  if (typeof body === 'string') {
    return body.length > BODY_TEXT_LIMIT ? body.slice(0, BODY_TEXT_LIMIT) + '... (truncated)' : body;
  }
  if (typeof body === 'object') {
    try {
      const text = JSON.stringify(body, null, 2);
      if (typeof text === 'string') return text;
    } catch {
      /* fall through to the plain text form */
    }
  }
  return String(body);
}
