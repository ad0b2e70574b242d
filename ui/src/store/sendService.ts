import type { Collection, Environment, Request } from '../model/types';

/** What the send path hands back for one request. A response with status 0 is a failure. */
export interface PreparedSendResult {
  response: { status: number; body?: unknown; [k: string]: unknown };
  autoHeaders: Record<string, string>;
  /** The request as sent when an OAuth 2.0 refresh before the send changed its tokens. */
  refreshedRequest?: Request;
}

export interface SendContext {
  collection: Collection | null;
  environment: Environment | null;
}

/**
 * The request sender behind `tabs/sendRequest`: it composes the native payload, sends it with the time
 * limit, logs to the console and feeds the cookie jar. The send feature registers it at start-up.
 */
export interface SendService {
  sendPreparedRequest(
    request: Request,
    environment: Environment | null,
    requestId: string,
    options: Record<string, unknown>,
    context: SendContext,
  ): Promise<PreparedSendResult>;
  /** Runs the request's test script against the response; the result is attached as `testResults`. */
  runTestScript?(input: {
    request: Request;
    response: PreparedSendResult['response'];
    environment: Record<string, string>;
    collectionVariables: Record<string, string>;
  }): Promise<unknown>;
}

let service: SendService | null = null;

export function registerSendService(next: SendService | null): void {
  service = next;
}

export function getSendService(): SendService | null {
  return service;
}
