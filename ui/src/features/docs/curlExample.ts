// The "Example (cURL)" of an endpoint's documentation: what a consumer would type, secrets masked.
// Every text from the request is one single-quoted shell word.
import type { Auth, Request } from '../../model/types';
import { maskSecret } from './masking';

export const EXAMPLE_URL = 'https://api.example.com/endpoint';

const word = (s: string) => "'" + s.replace(/'/g, "'\\''") + "'";
const bareMethod = (m: string) => (/^[A-Za-z0-9_-]+$/.test(m) ? m : word(m));
const active = (r: { enabled?: boolean; key?: string }) => r.enabled === true && (r.key ?? '') !== '';

/** `auth` is the auth that applies: the request's own, or the collection's when it inherits. */
export function docsCurlExample(request: Request, auth: Auth | null | undefined): string {
  const method = String(request.method || 'GET');
  const lines = [`curl -X ${bareMethod(method)} ${word(request.url?.trim() ? request.url : EXAMPLE_URL)}`];
  switch (auth?.type) {
    case 'bearer':
      lines.push(`  -H ${word('Authorization: Bearer ' + maskSecret(auth.bearer?.token))}`);
      break;
    case 'basic':
      lines.push(`  -u ${word((auth.basic?.username ?? '') + ':' + maskSecret(auth.basic?.password))}`);
      break;
    case 'apikey':
      if ((auth.apikey?.addTo ?? 'header') === 'header') lines.push(`  -H ${word((auth.apikey?.key || 'X-API-Key') + ': ' + maskSecret(auth.apikey?.value))}`);
      break;
    default:
      break;
  }
  for (const h of request.headers ?? []) if (active(h)) lines.push(`  -H ${word(h.key + ': ' + (h.value ?? ''))}`);
  const body = request.body;
  if (body?.type === 'raw' && body.content) lines.push(`  -d ${word(body.content)}`);
  else if (body?.type === 'form-data' || body?.type === 'x-www-form-urlencoded') {
    const flag = body.type === 'form-data' ? '-F' : '--data-urlencode';
    for (const p of body.pairs ?? []) if (active(p)) lines.push(`  ${flag} ${word(p.key + '=' + (p.value ?? ''))}`);
  }
  return lines.join(' \\\n');
}
