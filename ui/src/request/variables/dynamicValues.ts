// The generators behind {{$name}} references. Each call draws anew; nothing is cached.
import { pick, randomFraction, randomInt, uuidV4 } from './random';
import * as L from './wordLists';

export interface DynamicVariable {
  name: string;
  description: string;
  generate: () => string;
}

const DAY_MS = 86_400_000;
const hex = (n: number, width: number) => n.toString(16).padStart(width, '0');
/** A uniform real in [min, max) cut (not rounded) to `decimals` places, so it never reaches max. */
function realIn(min: number, max: number, decimals: number): string {
  const scale = 10 ** decimals;
  const units = Math.floor(randomFraction() * (max - min) * scale) + min * scale;
  return (units / scale).toFixed(decimals);
}
const chars = (alphabet: string, n: number) => {
  let s = '';
  for (let i = 0; i < n; i++) s += alphabet[randomInt(0, alphabet.length - 1)];
  return s;
};
const lowerAlpha = 'abcdefghijklmnopqrstuvwxyz';
const userName = () => `${pick(L.FIRST_NAMES).toLowerCase()}.${pick(L.LAST_NAMES).toLowerCase()}${randomInt(1, 99)}`;
const domainName = () => pick(L.WORDS) + pick(L.DOMAIN_SUFFIXES);
const loremSentence = () => {
  const words: string[] = [];
  const n = randomInt(6, 12);
  for (let i = 0; i < n; i++) words.push(pick(L.LOREM_WORDS));
  const text = words.join(' ');
  return text[0].toUpperCase() + text.slice(1) + '.';
};
const isoDaysFromNow = (days: number) => new Date(Date.now() + days * DAY_MS).toISOString();
const repeatJoin = (n: number, fn: () => string, sep: string) => Array.from({ length: n }, fn).join(sep);

const table: [string, string, () => string][] = [
  ['guid', 'A randomly generated UUID v4', uuidV4],
  ['randomUUID', 'A randomly generated UUID v4', uuidV4],
  ['timestamp', 'Current Unix timestamp in seconds', () => String(Math.floor(Date.now() / 1000))],
  ['isoTimestamp', 'Current date and time in ISO 8601 format', () => new Date().toISOString()],
  ['randomInt', 'A random integer between 0 and 1000', () => String(randomInt(0, 1000))],
  ['randomFloat', 'A random floating-point number between 0 and 1000', () => realIn(0, 1000, 2)],
  ['randomBoolean', 'A random boolean value (true or false)', () => (randomInt(0, 1) === 1 ? 'true' : 'false')],
  ['randomAlphaNumeric', 'A random alphanumeric character (a–z, 0–9)', () => chars(lowerAlpha + '0123456789', 1)],
  ['randomAlpha', 'A random lowercase alphabetic character (a–z)', () => chars(lowerAlpha, 1)],
  ['randomHexadecimal', 'A random hexadecimal character (0–9, a–f)', () => chars('0123456789abcdef', 1)],
  ['randomWord', 'A random English word', () => pick(L.WORDS)],
  ['randomWords', 'A random sequence of 2–5 English words', () => repeatJoin(randomInt(2, 5), () => pick(L.WORDS), ' ')],
  ['randomLoremWord', 'A random Lorem Ipsum word', () => pick(L.LOREM_WORDS)],
  ['randomLoremSentence', 'A random Lorem Ipsum sentence', loremSentence],
  ['randomLoremParagraph', 'A random Lorem Ipsum paragraph', () => repeatJoin(randomInt(3, 5), loremSentence, ' ')],
  ['randomFirstName', 'A random first name', () => pick(L.FIRST_NAMES)],
  ['randomLastName', 'A random last name', () => pick(L.LAST_NAMES)],
  ['randomFullName', 'A random full name (first + last)', () => `${pick(L.FIRST_NAMES)} ${pick(L.LAST_NAMES)}`],
  ['randomNamePrefix', 'A random name prefix (Mr., Mrs., Dr., etc.)', () => pick(L.NAME_PREFIXES)],
  ['randomNameSuffix', 'A random name suffix (Jr., Sr., PhD, etc.)', () => pick(L.NAME_SUFFIXES)],
  ['randomUserName', 'A random username in firstname.lastname99 format', userName],
  ['randomEmail', 'A random email address', () => `${userName()}@${pick(L.EMAIL_DOMAINS)}${pick(L.EMAIL_TLDS)}`],
  ['randomPassword', 'A random password (12–20 characters)', () => chars(L.PASSWORD_CHARS, randomInt(12, 20))],
  ['randomPhoneNumber', 'A random US phone number in +1-xxx-xxx-xxxx format', () => `+1-${randomInt(200, 999)}-${randomInt(200, 999)}-${randomInt(1000, 9999)}`],
  ['randomJobTitle', 'A random job title', () => pick(L.JOB_TITLES)],
  ['randomIP', 'A random IPv4 address', () => [randomInt(1, 254), randomInt(0, 255), randomInt(0, 255), randomInt(1, 254)].join('.')],
  ['randomIPV6', 'A random IPv6 address', () => repeatJoin(8, () => hex(randomInt(0, 65535), 4), ':')],
  ['randomMACAddress', 'A random MAC address', () => repeatJoin(6, () => hex(randomInt(0, 255), 2), ':')],
  ['randomProtocol', 'A random HTTP protocol (http or https)', () => pick(['http', 'https'])],
  ['randomDomainSuffix', 'A random domain suffix (.com, .net, .io, etc.)', () => pick(L.DOMAIN_SUFFIXES)],
  ['randomDomainName', 'A random domain name', domainName],
  ['randomUrl', 'A random URL', () => `${pick(['http', 'https'])}://${domainName()}/${pick(L.WORDS)}`],
  ['randomCity', 'A random city name', () => pick(L.CITIES)],
  ['randomStreetName', 'A random street name', () => `${pick(L.STREET_WORDS)} ${pick(L.STREET_KINDS)}`],
  ['randomStreetAddress', 'A random full street address', () => `${randomInt(1, 9999)} ${pick(L.STREET_WORDS)} ${pick(L.STREET_KINDS)}`],
  ['randomCountry', 'A random country name', () => pick(L.COUNTRIES).name],
  ['randomCountryCode', 'A random ISO 3166-1 alpha-2 country code', () => pick(L.COUNTRIES).code],
  ['randomLatitude', 'A random latitude coordinate (−90 to 90)', () => realIn(-90, 90, 6)],
  ['randomLongitude', 'A random longitude coordinate (−180 to 180)', () => realIn(-180, 180, 6)],
  ['randomColor', 'A random color name', () => pick(L.COLOURS)],
  ['randomHexColor', 'A random hex color code (e.g. #a3f2c1)', () => '#' + repeatJoin(6, () => hex(randomInt(0, 15), 1), '')],
  ['randomCompanyName', 'A random company name', () => `${pick(L.COMPANY_WORDS)} ${pick(L.COMPANY_SUFFIXES)}`],
  ['randomCatchPhrase', 'A random marketing catch phrase', () => pick(L.CATCH_PHRASES)],
  ['randomBankAccount', 'A random 8-digit bank account number', () => String(randomInt(10000000, 99999999))],
  ['randomCurrencyCode', 'A random ISO 4217 currency code (e.g. USD)', () => pick(L.CURRENCIES).code],
  ['randomCurrencySymbol', 'A random currency symbol (e.g. $, €, £)', () => pick(L.CURRENCIES).symbol],
  ['randomCreditCardMask', 'A masked credit card number (xxxx-xxxx-xxxx-NNNN)', () => `xxxx-xxxx-xxxx-${randomInt(1000, 9999)}`],
  ['randomCurrencyAmount', 'A random monetary amount up to 10,000', () => realIn(0, 10000, 2)],
  ['randomDateFuture', 'A random date within the next 365 days (ISO 8601)', () => isoDaysFromNow(randomInt(1, 365))],
  ['randomDatePast', 'A random date within the past 365 days (ISO 8601)', () => isoDaysFromNow(-randomInt(1, 365))],
  ['randomDateRecent', 'A random date within the past week (ISO 8601)', () => isoDaysFromNow(-randomInt(0, 6))],
  ['randomMonth', 'A random month name', () => pick(L.MONTHS)],
  ['randomWeekday', 'A random weekday name', () => pick(L.WEEKDAYS)],
  ['randomMimeType', 'A random MIME type', () => pick(L.MIME_TYPES)],
  ['randomFileExtension', 'A random file extension', () => pick(L.FILE_EXTENSIONS)],
  ['randomFileName', 'A random file name with extension', () => `${pick(L.WORDS)}_${randomInt(1, 999)}.${pick(L.FILE_EXTENSIONS)}`],
  ['randomCommonFileName', 'A random common document file name', () => `${pick(L.WORDS)}.${pick(L.COMMON_DOC_EXTENSIONS)}`],
  ['randomCommonFileType', 'A random common file type (document, image, etc.)', () => pick(L.COMMON_FILE_TYPES)],
  ['randomCommonFileExtension', 'A random common file extension (pdf, txt, csv, etc.)', () => pick(L.COMMON_FILE_EXTENSIONS)],
  ['randomSemver', 'A random semantic version string (e.g. 1.4.27)', () => `${randomInt(0, 9)}.${randomInt(0, 20)}.${randomInt(0, 99)}`],
];

/** Every generator, in table order (completion lists show them in this order). */
export const DYNAMIC_VARIABLES: readonly DynamicVariable[] = table.map(([name, description, generate]) => ({ name, description, generate }));

const byName = new Map(DYNAMIC_VARIABLES.map((d) => [d.name, d]));

/** The generator of that exact name, or undefined. */
export function getDynamicVariable(name: string): DynamicVariable | undefined {
  return byName.get(name);
}

/** Output of the generator named `name` (exact case), or undefined when there is none. */
export function generateDynamicValue(name: string): string | undefined {
  return byName.get(name)?.generate();
}
