// How bodies are written into console entries.

export const BODY_TEXT_LIMIT = 2000;
export const TRACE_BODY_LIMIT = 10 * 1024;
const TRUNCATED = '... (truncated)';

/**
 * A copy of the text with storage of its own. The engine keeps a slice as a view into the text it was
 * cut from, so an entry holding the first 2,000 characters of a body would keep the whole body alive.
 */
export function ownText(text: string): string {
  return JSON.parse(JSON.stringify(text)) as string;
}

export function consoleBodyText(body: unknown): string {
  if (body === null || body === undefined) return '<empty>';
  if (typeof body === 'string') {
    return body.length > BODY_TEXT_LIMIT ? ownText(body.slice(0, BODY_TEXT_LIMIT) + TRUNCATED) : body;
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
