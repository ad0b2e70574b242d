export { createConsoleLogger, consoleRedirects, type ConsoleLogger, type LoggingSettings } from './logging';
export { redactHeaders, redactValue, isSensitiveHeader, djb2Base36, maskSecretsIn } from './redaction';
export { consoleText, entryText, consoleLogFileName } from './consoleText';
export { consoleBodyText } from './bodyText';
