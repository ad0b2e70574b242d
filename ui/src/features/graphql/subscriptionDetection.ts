// Whether a GraphQL body runs as a subscription (over the native WebSocket session) or as a POST.
import { Kind, parse, type OperationDefinitionNode } from 'graphql';

const LINE_START = /^subscription\b/im;
const ANYWHERE = /subscription\s*[\w({\s]/i;

/** The textual rule, for text that graphql-js cannot parse. */
export function looksLikeSubscription(query: string): boolean {
  return LINE_START.test(query) || ANYWHERE.test(query);
}

/** The operation a server would run: the one named, else the only or first one. */
export function operationToRun(query: string, operationName?: string | null): OperationDefinitionNode | null | undefined {
  let ops: OperationDefinitionNode[];
  try {
    ops = parse(query).definitions.filter((d): d is OperationDefinitionNode => d.kind === Kind.OPERATION_DEFINITION);
  } catch {
    return undefined; // does not parse
  }
  const name = operationName?.trim();
  if (name) return ops.find((o) => o.name?.value === name) ?? null;
  return ops[0] ?? null;
}

export function isSubscriptionQuery(query: string, operationName?: string | null): boolean {
  if (!query.trim()) return false;
  const op = operationToRun(query, operationName);
  if (op === undefined) return looksLikeSubscription(query);
  return op?.operation === 'subscription';
}
