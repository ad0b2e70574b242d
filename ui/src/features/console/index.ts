export { createConsoleLogger, consoleRedirects, type ConsoleLogger, type LoggingSettings } from '../../request/console/logging';
export { redactHeaders, redactValue, isSensitiveHeader, djb2Base36, maskSecretsIn } from '../../request/console/redaction';
export { consoleText, entryText, consoleLogFileName } from './consoleText';
export { consoleBodyText } from '../../request/console/bodyText';
