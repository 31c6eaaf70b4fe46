#include "script.h"

#include <cstdlib>
#include <string>

#import <Foundation/Foundation.h>

#include "record.h"

namespace stand_in {
namespace {

[[noreturn]] void reject(const std::string& why) {
  record("script: %s", why.c_str());
  std::abort();
}

double number(NSDictionary* object, NSString* key, double fallback) {
  id value = [object objectForKey:key];
  if (value == nil) return fallback;
  if (![value isKindOfClass:[NSNumber class]])
    reject(std::string(key.UTF8String) + " is not a number");
  return [value doubleValue];
}

NSArray* array(id value, const char* what) {
  if (![value isKindOfClass:[NSArray class]]) reject(std::string(what) + " is not a list");
  return value;
}

Event event(id item) {
  if (![item isKindOfClass:[NSDictionary class]]) reject("an event is not an object");
  NSDictionary* object = item;
  Event event;
  event.after = number(object, @"after", 0);
  if ([object objectForKey:@"status"] != nil) {
    event.kind = Event::Kind::status;
    event.status = static_cast<int>(number(object, @"status", 0));
  } else if ([object objectForKey:@"error"] != nil) {
    event.kind = Event::Kind::error;
    event.error = static_cast<long>(number(object, @"error", 0));
  } else if ([object objectForKey:@"fixes"] != nil) {
    event.kind = Event::Kind::fixes;
    for (id fix in array([object objectForKey:@"fixes"], "fixes")) {
      NSArray* values = array(fix, "a fix");
      if (values.count != 3) reject("a fix is not [latitude, longitude, accuracy]");
      event.fixes.push_back({[[values objectAtIndex:0] doubleValue],
                             [[values objectAtIndex:1] doubleValue],
                             [[values objectAtIndex:2] doubleValue]});
    }
  } else {
    reject("an event is neither a status, fixes nor an error");
  }
  return event;
}

std::vector<Event> events(NSDictionary* object, NSString* key) {
  std::vector<Event> list;
  if ([object objectForKey:key] != nil)
    for (id item in array([object objectForKey:key], key.UTF8String)) list.push_back(event(item));
  return list;
}

Script load() {
  @autoreleasepool {
    const char* path = std::getenv("PEMBERIX_TEST_CORELOCATION_SCRIPT");
    Script script;
    if (path == nullptr) return script;
    NSData* text = [NSData dataWithContentsOfFile:@(path)];
    if (text == nil) reject(std::string("cannot read ") + path);
    id parsed = [NSJSONSerialization JSONObjectWithData:text options:0 error:nullptr];
    if (![parsed isKindOfClass:[NSDictionary class]]) reject("not a JSON object");
    NSDictionary* object = parsed;
    if ([object objectForKey:@"services"] == [NSNull null])
      script.services.reset();
    else
      script.services = number(object, @"services", 1) != 0;
    script.servicesSeconds = number(object, @"servicesSeconds", 0);
    script.status = static_cast<int>(number(object, @"status", 0));
    script.answer = events(object, @"answer");
    script.updates = events(object, @"updates");
    return script;
  }
}

}  // namespace

const Script& script() {
  static const Script loaded = load();
  return loaded;
}

}  // namespace stand_in
