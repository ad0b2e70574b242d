// The page's one schema service and the loading state of each endpoint, for the screens.
// A module store beside Redux: the schema cache outlives every GraphQL view and is none of the store's eleven slices.
import { useSyncExternalStore } from 'react';
import type { GraphQLSchema } from 'graphql';
import { getStore } from '../../store';
import { GraphQLSchemaService } from './schemaService';
import { desktopAPI } from '../../bridge/desktopApi';

export const schemaService = new GraphQLSchemaService({
  sendRequest: (payload) => desktopAPI.sendRequest(payload),
  now: () => Date.now(),
  sslVerificationEnabled: () => getStore().getState().settings.sslVerificationEnabled ?? true,
  redaction: () => {
    const s = getStore().getState().settings;
    return { redactSensitiveHeaders: s.redactSensitiveHeaders, redactMode: s.redactMode };
  },
  console: globalThis.console,
});

export interface EndpointStatus {
  loading: boolean;
  error: string | null;
}

const statuses = new Map<string, EndpointStatus>();
const IDLE: EndpointStatus = { loading: false, error: null };
let version = 0;
const listeners = new Set<() => void>();
const bump = () => {
  version++;
  for (const l of [...listeners]) l();
};
schemaService.subscribe(bump);

export function setEndpointStatus(url: string, status: EndpointStatus): void {
  statuses.set(url, status);
  bump();
}

export function endpointStatus(url: string): EndpointStatus {
  return statuses.get(url) ?? IDLE;
}

const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => {
    listeners.delete(l);
  };
};

/** Re-renders on every change of the cache or of a loading state. */
export function useSchemaVersion(): number {
  return useSyncExternalStore(subscribe, () => version);
}

export function useEndpointSchema(url: string): { schema: GraphQLSchema | null; status: EndpointStatus } {
  useSchemaVersion();
  return { schema: url ? schemaService.getFromCache(url) : null, status: url ? endpointStatus(url) : IDLE };
}
