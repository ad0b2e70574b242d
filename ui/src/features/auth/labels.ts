import type { Auth } from '../../model/types';

export const AUTH_TYPE_LABELS: readonly { type: string; label: string }[] = [
  { type: 'inherit', label: 'Inherit auth from parent' },
  { type: 'none', label: 'No Auth' },
  { type: 'basic', label: 'Basic Auth' },
  { type: 'bearer', label: 'Bearer Token' },
  { type: 'apikey', label: 'API Key' },
  { type: 'oauth1', label: 'OAuth 1.0' },
  { type: 'oauth2', label: 'OAuth 2.0' },
];

/** The lines describing a collection's auth under "Inherit auth from parent". */
export function inheritSummary(auth: Auth | null | undefined): string[] {
  if (!auth || !auth.type || auth.type === 'none' || auth.type === 'inherit') return ['Parent has no authentication configured.'];
  const label = AUTH_TYPE_LABELS.find((a) => a.type === auth.type)?.label ?? auth.type;
  switch (auth.type) {
    case 'basic':
      return [label, 'Username: ' + (auth.basic?.username ?? '')];
    case 'bearer':
      return [label, 'Bearer token set'];
    case 'apikey':
      return [label, 'API Key: ' + (auth.apikey?.key ?? '')];
    case 'oauth1':
      return [label, 'OAuth 1.0 configured'];
    case 'oauth2':
      return [label, 'OAuth 2.0 configured'];
    default:
      return [label];
  }
}
