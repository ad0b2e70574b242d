// A saved example's request as a request record, for its snippet box and its read-only panes.
import type { Body, Example, KeyValue, Request } from '../../model/types';

export function exampleHeaders(headers: Example['request']['headers'] | undefined): KeyValue[] {
  if (Array.isArray(headers)) return headers;
  return Object.entries(headers ?? {}).map(([key, value], i) => ({ id: `h${i}`, key, value: String(value), enabled: true }));
}

const isBody = (b: unknown): b is Body => !!b && typeof b === 'object' && typeof (b as { type?: unknown }).type === 'string';

export function exampleAsRequest(example: Example): Request {
  const r = example.request;
  return {
    id: example.id,
    name: example.name,
    method: r.method || 'GET',
    url: r.resolvedUrl || r.url || '',
    params: Array.isArray(r.params) ? r.params : [],
    headers: exampleHeaders(r.headers),
    body: isBody(r.body) ? r.body : { type: 'none' },
  };
}

/** "Request Body · " + type, plus " / " + sub-type for raw. */
export function exampleBodyTitle(body: Body): string {
  return 'Request Body · ' + body.type + (body.type === 'raw' ? ' / ' + body.subType : '');
}

/** The selector label of the example's snippet box: the variant left out when it repeats the language. */
export const exampleSnippetLabel = (s: { language: string; variant: string }) => (s.variant === s.language ? s.language : `${s.language} · ${s.variant}`);
