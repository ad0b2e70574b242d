// The resolution context every composition step shares: one variable map for the whole request.
import type { Environment, Variable } from '../../model/types';
import { createVariableMap, type ResolveOptions, type VariableMap } from '../variables/resolver';

export interface ComposeContext {
  environment: Environment | null | undefined;
  collectionVariables: readonly Variable[] | null | undefined;
  options: ResolveOptions;
  vars: VariableMap;
  resolve(text: string | null | undefined): string;
}

export function createComposeContext(
  environment: Environment | null | undefined,
  collectionVariables: readonly Variable[] | null | undefined,
  options: ResolveOptions = {},
): ComposeContext {
  const vars = createVariableMap(environment, collectionVariables, options);
  return { environment, collectionVariables, options, vars, resolve: (t) => vars.replaceIn(t) };
}

/** Accepts either a prepared context or the (environment, rows, options) triple. */
export function contextFrom(
  envOrCtx: Environment | ComposeContext | null | undefined,
  collectionVariables?: readonly Variable[] | null,
  options?: ResolveOptions,
): ComposeContext {
  if (envOrCtx && typeof (envOrCtx as ComposeContext).resolve === 'function') return envOrCtx as ComposeContext;
  return createComposeContext(envOrCtx as Environment | null | undefined, collectionVariables, options);
}

export const isActiveRow = (r: { enabled?: boolean; key?: string } | null | undefined): boolean =>
  !!r && r.enabled === true && (r.key ?? '') !== '';

export const hasHeader = (headers: Record<string, string>, name: string): boolean => {
  const lower = name.toLowerCase();
  return Object.keys(headers).some((k) => k.toLowerCase() === lower);
};
